// The user's settings of ciku, kept from one run to the next in ciku.ini in
// the user's configuration folder (~/.config/ciku/ciku.ini,
// %APPDATA%\ciku\ciku.ini).
#pragma once

#include <QString>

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

// The choice kept under `key` ("SaveDialog2/folder"); empty when none is.
QString keptChoice(const QString& key);
// Keeps `value` under `key` for the next run; an empty one forgets it.
void keepChoice(const QString& key, const QString& value);
