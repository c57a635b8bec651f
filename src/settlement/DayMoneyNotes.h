#pragma once

#include <QDateTime>
#include <QStringList>

struct sqlite3;

// What the daily settlement tells under its grid about the money of a day besides the stays:
// the drawer's handovers, the cash payments that needed a cash receipt and have no number, and
// the last card list brought in. One line each; the view shows them and printing and exports
// carry them after the grid.
namespace dayMoneyNotes {

// The notes of the day from `start` to `end` (the stays begun in it, the handovers made in it).
// Raises DatabaseError.
QStringList read(sqlite3* db, const QDateTime& start, const QDateTime& end);

}  // namespace dayMoneyNotes
