#pragma once

#include <QSet>
#include <QString>

#include "store/StepJournal.h"

struct sqlite3;

// The guests' ID checks in the desk's database: the table `tavolen_id_check`, one row per stay
// (its room and its key, the first 12 characters of `Time`, as the ledger finds it), with when
// the check was recorded, the grade signed in, the method's word and the year of birth (NULL
// when not given). Nothing else about the guest is kept. A row is written with the step of the
// desk action that records it (StepStatement); a second check of the same stay replaces the first.
namespace idCheckTable {

// Creates the table when it is missing. Raises DatabaseError.
void install(sqlite3* db);

StepStatement record(const QString& room, const QString& stay, const QString& at, int grade,
                     const QString& method, const QString& birthYear);
// A room given a new number during its stay: its check follows it, as the ledger row does.
StepStatement renumber(const QString& room, const QString& newRoom, const QString& stay);

// Deletes the checks of stays begun before `limit` ("yyyyMMddHHmm") whose ledger row is gone:
// a year of birth is kept no longer than the stay it was seen for. Raises DatabaseError.
void purge(sqlite3* db, const QString& limit);

// Key of a stay in checked(): room + '|' + stay.
inline QString key(const QString& room, const QString& stay) { return room + u'|' + stay; }
// The stays with a check whose key starts at or after `from` and before `to` ("yyyyMMddHHmm";
// empty: no bound); none when the table is not there. Raises DatabaseError.
QSet<QString> checked(sqlite3* db, const QString& from = {}, const QString& to = {});

}  // namespace idCheckTable
