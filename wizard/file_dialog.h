// The file dialogs the window owns, as components that remember what was
// chosen in them; shown through TUserDialogs.
#pragma once

#include "user_dialogs.h"

#include <QObject>
#include <QString>
#include <QStringList>

// A file dialog component owned by the window. It remembers the file name,
// the filter and the folder of the last confirmed use, so the next use starts
// from them; with keepChoices(), also in the next run. A save dialog asks
// before a confirmed name replaces a file, about the name with its extension.
class TFileDialog : public QObject {
    Q_OBJECT

public:
    // How a confirmed save name gets its extension.
    enum class TExtensionRule {
        // The default extension is added to a name that has none.
        defaultExt,
        // The chosen filter's extension is added unless the name already ends
        // in the extension of one of the dialog's filters, which then counts
        // as the filter chosen: what is written is what the name says.
        filterExt,
    };

    TFileDialog(TFileDialogRequest::TKind kind, TUserDialogs& dialogs, QObject* parent);

    void setTitle(const QString& title) { title_ = title; }
    QString fileName() const { return fileName_; }
    void setFileName(const QString& fileName) { fileName_ = fileName; }
    void setFilters(const QStringList& filters) { filters_ = filters; }
    int filterIndex() const { return filterIndex_; }
    // Added, after a dot, to a confirmed name that has no extension.
    void setDefaultExt(const QString& extension) { defaultExt_ = extension; }
    void setExtensionRule(TExtensionRule rule) { extensionRule_ = rule; }
    // The folder the dialog shows while its file name names none, until a
    // name has been confirmed in it (in any run, with keepChoices()).
    void setInitialDir(const QString& folder) { initialDir_ = folder; }
    // The name the next use offers instead of the last one: `baseName` with
    // the extension of the filter it opens with.
    void offerName(const QString& baseName) { offeredName_ = baseName; }

    // Keeps the filter and the folder of every confirmed use in the user's
    // settings, under the dialog's object name, and starts from those an
    // earlier run kept.
    void keepChoices();

    // Shows the dialog; true when the user confirmed a name, which is then
    // fileName(). A cancelled dialog changes nothing.
    bool execute(QWidget* parent);

private:
    // The name that will be written for `answer`, and the filter it is of.
    TFileDialogAnswer withExtension(const TFileDialogAnswer& answer) const;
    // The extension the filter `index` names, without its dot: "apkg" of
    // "Anki卡组包 (*.apkg)"; empty for "*" and for no filter.
    QString filterExtension(int index) const;
    QString startFolder() const;

    TFileDialogRequest::TKind kind_;
    TUserDialogs& dialogs_;
    QString title_;
    QString fileName_;
    QStringList filters_;
    int filterIndex_ = 0;
    QString defaultExt_;
    TExtensionRule extensionRule_ = TExtensionRule::defaultExt;
    QString initialDir_;
    QString offeredName_;
    QString confirmedFolder_; // where the last name was confirmed
    bool keepsChoices_ = false;
};
