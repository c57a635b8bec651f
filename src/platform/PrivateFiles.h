#pragma once

#include <sys/types.h>

#include <QString>

// The desk's own files (its database with the password hashes and the ledger, its settings,
// its logs) are never readable by other users of the PC, whatever the umask: 0640 in a
// directory that its group may enter and others may not (the package's 0750 data directory,
// whose group may need to read them), 0600 anywhere else.
mode_t privateFileMode(const QString& directory);

// The mode a file gets when it is replaced: the old one without others' access.
inline mode_t keptFileMode(mode_t old) { return old & 0770; }

// Opens `path` for appending, creating it with privateFileMode();
// a file that others may read has their access taken away. -1 when it cannot be opened.
int openPrivateForAppend(const QString& path);

// Creates `path` empty with privateFileMode() of `modeFrom` (by default its own directory)
// when missing, or takes others' access away from it; before a library (SQLite) creates it
// with the umask's mode. False when it could be neither.
bool makePrivateFile(const QString& path, const QString& modeFrom = {});
