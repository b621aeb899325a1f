// Every modal dialog and message box of the wizard goes through TUserDialogs,
// so that tests can answer them without a person: they derive from it and
// answer file dialogs and record messages instead of showing them. The
// dialogs themselves: file_dialog.h and message_box.h.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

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
    // has none); nullopt when the user cancels. In file_dialog.cpp.
    virtual std::optional<TFileDialogAnswer> askFileName(QWidget* parent,
                                                         const TFileDialogRequest& request);

    // Asks whether `fileName`, which exists, may be replaced, in the words of
    // Qt's file dialog, `title` being the file dialog's; true for yes. In
    // file_dialog.cpp.
    virtual bool askToReplace(QWidget* parent, const QString& title, const QString& fileName);

    // A modal box with one OK button over `parent` (the screen's centre when
    // null); `error` adds the error icon. With `folder`, a second button
    // "打开所在文件夹" opens that folder in the system's file manager. In
    // message_box.cpp.
    virtual void showMessageBox(QWidget* parent, TMessageKind kind, const QString& caption,
                                const QString& text, const QString& folder = {});
};
