#pragma once

#include <QStringList>

struct CommandLine;

// `tavolen rates import FILE | export FILE` and `tavolen holidays add DATE NAME | remove DATE |
// list [YEAR]`: the rate plan and the holidays in the desk's database, without a display.
// Returns the exit code: 0 done, 1 a plan or a date refused (nothing changed), 2 a mistake or
// a database that cannot be used.
int runRatesCommand(const CommandLine& line, int& argc, char** argv);
int runHolidaysCommand(const CommandLine& line, int& argc, char** argv);

// The room captions the motel has set up (`Name`/`LName<n>` of a room number), read from the
// data directory's room-state file; empty when it cannot be read.
QStringList motelRooms(const QString& dataDir);
