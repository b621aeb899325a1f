// Every modal dialog and message box of the wizard goes through TUserDialogs,
// so that tests can answer them without a person: they derive from it and
// answer file dialogs and record messages instead of showing them.
#pragma once

#include <QDialog>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <optional>

class QDialogButtonBox;
class QGridLayout;
class QLabel;
class QWidget;

// What a file dialog is asked to show.
struct TFileDialogRequest {
    enum class TKind { open, save };
    TKind kind = TKind::open;
    QString title;       // empty: the system's default title
    QString fileName;    // preset name, usually the one chosen last time
    QStringList filters; // Qt name filters, e.g. "*.gds (*.gds)"
    int filterIndex = 0; // the filter selected when the dialog opens
    QString initialDir;  // the folder shown when fileName names none; empty: the working folder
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

    // Shows the platform's file dialog modally (Qt's own where the platform
    // has none); nullopt when the user cancels.
    virtual std::optional<TFileDialogAnswer> askFileName(QWidget* parent,
                                                         const TFileDialogRequest& request);

    // A modal box with one OK button over `parent` (the screen's centre when
    // null); `error` adds the error icon. With `folder`, a second button
    // "打开所在文件夹" opens that folder in the system's file manager.
    virtual void showMessageBox(QWidget* parent, TMessageKind kind, const QString& caption,
                                const QString& text, const QString& folder = {});
};

// Gives the focus back where it was once a dialog or message has closed: the
// window that opened it is activated again (a window manager may leave no
// window active when a dialog closes) and the control that had the focus in
// it takes it again.
class TFocusReturn {
public:
    explicit TFocusReturn(QWidget* opener);
    ~TFocusReturn();
    TFocusReturn(const TFocusReturn&) = delete;
    TFocusReturn& operator=(const TFocusReturn&) = delete;

private:
    QPointer<QWidget> window_;
    QPointer<QWidget> control_;
};

// The message box: a text, an OK button and, for errors, the error icon, in
// a window wide enough for its caption, the text broken into even lines. A
// modal child of `parent`, with no minimise button: minimised, it would
// leave the window it blocks without a way back.
class TMessageDialog : public QDialog {
    Q_OBJECT

public:
    TMessageDialog(TMessageKind kind, const QString& caption, const QString& text,
                   QWidget* parent = nullptr, const QString& folder = {});

    TMessageKind kind() const { return kind_; }
    QString text() const;
    const QLabel* textLabel() const { return text_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    // The steps of building the box, in the style's message box layout.
    void addIcon(QGridLayout* grid);
    QDialogButtonBox* makeButtons(const QString& folder);
    void fitWidths(QGridLayout* grid, const QString& caption);

    TMessageKind kind_;
    QLabel* text_;
};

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

// The user's documents folder (the home folder where there is none): where
// the open dialog starts the first time, rather than in whatever folder the
// program was started from, such as its own install folder.
QString userDocumentsFolder();

// Where the open dialog starts: the folder of the library opened last, kept
// in the user's settings from one run to the next; the user's documents
// folder the first time, and when that folder is gone.
QString libraryStartFolder();
// Keeps `folder` as the one libraryStartFolder() names; an empty one forgets it.
void keepLibraryFolder(const QString& folder);
