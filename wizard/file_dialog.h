// The file dialogs the window owns, as components that remember what was
// chosen in them; shown through TUserDialogs.
#pragma once

#include "user_dialogs.h"

#include <QObject>
#include <QString>
#include <QStringList>

// A file dialog component owned by the window. It remembers the file name and
// filter of the last confirmed use, so the next use starts from them.
class TFileDialog : public QObject {
    Q_OBJECT

public:
    TFileDialog(TFileDialogRequest::TKind kind, TUserDialogs& dialogs, QObject* parent);

    void setTitle(const QString& title) { title_ = title; }
    QString fileName() const { return fileName_; }
    void setFileName(const QString& fileName) { fileName_ = fileName; }
    void setFilters(const QStringList& filters) { filters_ = filters; }
    int filterIndex() const { return filterIndex_; }
    // Appended, after a dot, to a confirmed name that has no extension.
    void setDefaultExt(const QString& extension) { defaultExts_ = {extension}; }
    // The same, one extension per filter: the one of the filter chosen.
    void setDefaultExts(const QStringList& extensions) { defaultExts_ = extensions; }
    // The folder the dialog shows while its file name names none.
    void setInitialDir(const QString& folder) { initialDir_ = folder; }

    // Shows the dialog; true when the user confirmed a name, which is then
    // fileName(). A cancelled dialog changes nothing.
    bool execute(QWidget* parent);

private:
    TFileDialogRequest::TKind kind_;
    TUserDialogs& dialogs_;
    QString title_;
    QString fileName_;
    QStringList filters_;
    int filterIndex_ = 0;
    QStringList defaultExts_;
    QString initialDir_;
};
