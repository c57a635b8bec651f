/*
 * Keeps one ID check per room and stay in tavolen_id_check, keyed by both. record and renumber
 * execute nothing; each returns a StepStatement with the SQL, its parameters and a message naming
 * the room, for the caller to run. checked returns the keys of checked stays in a range, empty
 * when the table is missing, and purge deletes old checks whose stay has no matching row left in
 * Cash.DB.
 */
#include "store/IdCheckTable.h"

#include "store/SqliteSteps.h"

using namespace sqliteSteps;

void idCheckTable::install(sqlite3* db) {
    exec(db,
         "CREATE TABLE IF NOT EXISTS tavolen_id_check (room TEXT NOT NULL, stay TEXT NOT NULL, "
         "at TEXT NOT NULL, grade INTEGER NOT NULL, method TEXT NOT NULL, birth_year INTEGER, "
         "PRIMARY KEY (room, stay))");
}

StepStatement idCheckTable::record(const QString& room, const QString& stay, const QString& at,
                                   int grade, const QString& method, const QString& birthYear) {
    // OR REPLACE on the (room, stay) key makes a second check of the same stay overwrite the
    // first; NULLIF stores an empty birth year as NULL.
    return {QStringLiteral("INSERT OR REPLACE INTO tavolen_id_check "
                           "(room, stay, at, grade, method, birth_year) "
                           "VALUES (:N1, :N2, :N3, :N4, :N5, NULLIF(:N6, ''))"),
            {room, stay, at, QString::number(grade), method, birthYear},
            QStringLiteral("신분 확인을 저장하지 못했습니다: %1호").arg(room)};
}

StepStatement idCheckTable::renumber(const QString& room, const QString& newRoom,
                                     const QString& stay) {
    // Only the row of the given stay moves, so other stays in the old room keep their number.
    return {
        QStringLiteral("UPDATE tavolen_id_check SET room = :N1 WHERE room = :N2 AND stay = :N3"),
        {newRoom, room, stay},
        QStringLiteral("신분 확인을 새 호수로 옮기지 못했습니다: %1호").arg(newRoom)};
}

QSet<QString> idCheckTable::checked(sqlite3* db, const QString& from, const QString& to) {
    QSet<QString> stays;
    if (!step(db, prepare(db,
                          "SELECT 1 FROM sqlite_master WHERE type = 'table' AND "
                          "name = 'tavolen_id_check'")
                      .get()))
        return stays;
    // An empty bound leaves that side open, e.g. from "" and to X give every stay before X.
    const Statement q = prepare(db,
                                "SELECT room, stay FROM tavolen_id_check WHERE (?1 = '' OR stay >= "
                                "?1) AND (?2 = '' OR stay < ?2)",
                                {from, to});
    while (step(db, q.get())) stays.insert(key(text(q.get(), 0), text(q.get(), 1)));
    return stays;
}

void idCheckTable::purge(sqlite3* db, const QString& limit) {
    // Due means older than limit and no longer matched by a Cash.DB row with the same room and
    // IDateTime, so checks of stays still in the ledger are kept.
    const char* due =
        " FROM tavolen_id_check WHERE stay < ?1 AND NOT EXISTS (SELECT 1 FROM \"Cash.DB\" c "
        "WHERE c.roomNum = tavolen_id_check.room AND c.IDateTime = tavolen_id_check.stay)";
    // A minute with nothing due writes nothing.
    if (!step(db,
              prepare(db, (QByteArray("SELECT 1") + due + " LIMIT 1").constData(), {limit}).get()))
        return;
    step(db, prepare(db, (QByteArray("DELETE") + due).constData(), {limit}).get());
}
