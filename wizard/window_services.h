// What the window needs from the program around it besides its dialogs: its
// title, the error box for what went wrong, and where generation runs record
// their temporary files. The window is given them, as it is given its dialogs, so
// that it looks nothing up and tests can give their own.
#pragma once

#include <QString>

class QWidget;

namespace ciku::platform {
class TTemporaryFiles;
}

class TWindowServices {
public:
    virtual ~TWindowServices() = default;

    // The program's name as the taskbar and every message box show it.
    virtual QString title() const = 0;

    // The error box: error icon, the program's title as caption, `message`
    // ending in a full stop; over `parent`.
    virtual void showException(const QString& message, QWidget* parent) const = 0;

    // Where generation runs record a temporary file while it has a name, for
    // the program to remove when it is stopped; null: nowhere.
    virtual ciku::platform::TTemporaryFiles* temporaryFiles() const = 0;
};
