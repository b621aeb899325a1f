// Shows a folder in the system's file manager, so that the user finds the
// file just written; one file per platform (folder_opener_posix.cpp through
// xdg-open, folder_opener_windows.cpp through the Windows shell).
#pragma once

#include <QString>

#include <functional>

class QObject;

// Starts showing `folder` and returns at once. When nothing could show it,
// `failed` is called later from the event loop with the reason, in the
// window's words; it is not called once `context` (if given) is gone.
void openFolder(const QString& folder, const QObject* context, std::function<void(const QString& reason)> failed);
