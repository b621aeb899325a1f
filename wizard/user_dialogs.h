// Every modal dialog and message box of the wizard goes through TUserDialogs,
// so that tests can answer them without a person: they derive from it and
// answer file dialogs and record messages instead of showing them.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

class QWidget;

// What a file dialog is asked to show.
struct TFileDialogRequest {
    enum class Kind { open, save };
    Kind kind = Kind::open;
    QString title;       // empty: the system's default title
    QString fileName;    // preset name, usually the one chosen last time
    QStringList filters; // Qt name filters, e.g. "*.gds (*.gds)"
    int filterIndex = 0; // the filter selected when the dialog opens
};

// What the user confirmed.
struct TFileDialogAnswer {
    QString fileName;
    int filterIndex = 0;
};

enum class TMessageKind { plain, error };

class TUserDialogs {
public:
    virtual ~TUserDialogs() = default;

    // Shows a file dialog modally; nullopt when the user cancels.
    virtual std::optional<TFileDialogAnswer> askFileName(QWidget* parent,
                                                         const TFileDialogRequest& request);

    // A modal box with one OK button; `error` adds the error icon.
    virtual void showMessageBox(TMessageKind kind, const QString& caption, const QString& text);
};

// A file dialog component owned by the window. It remembers the file name and
// filter of the last confirmed use, so the next use starts from them.
class TFileDialog : public QObject {
    Q_OBJECT

public:
    TFileDialog(TFileDialogRequest::Kind kind, TUserDialogs& dialogs, QObject* parent);

    QString title() const { return title_; }
    void setTitle(const QString& title) { title_ = title; }
    QString fileName() const { return fileName_; }
    void setFileName(const QString& fileName) { fileName_ = fileName; }
    QStringList filters() const { return filters_; }
    void setFilters(const QStringList& filters) { filters_ = filters; }
    int filterIndex() const { return filterIndex_; }
    // Appended, after a dot, to a confirmed name that has no extension.
    void setDefaultExt(const QString& extension) { defaultExt_ = extension; }

    // Shows the dialog; true when the user confirmed a name, which is then
    // fileName(). A cancelled dialog changes nothing.
    bool execute(QWidget* parent);

private:
    TFileDialogRequest::Kind kind_;
    TUserDialogs& dialogs_;
    QString title_;
    QString fileName_;
    QStringList filters_;
    int filterIndex_ = 0;
    QString defaultExt_;
};
