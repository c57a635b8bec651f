/*
 * Keeps the desk's payments in `tavolen_payment`, one row per payment, tied to its stay by room
 * and `stayStart`. It also keeps the single-row `tavolen_payment_since` table, which holds one
 * stamp. install creates both tables and sets that stamp once; setSince moves it later. Each read
 * first checks that its table exists and returns an empty or default result when it does not.
 * insert writes a row at once, while insertStatement and changeStatement only build a
 * StepStatement for a desk action's step to run.
 */
#include "store/PaymentStore.h"

#include <sqlite3.h>

#include "store/SqliteSteps.h"

namespace {

using namespace sqliteSteps;

// Run in order by install. IF NOT EXISTS lets a second install pass over what exists, and CHECK
// (id = 1) keeps the marker table to one row.
constexpr const char* kInstall[] = {
    "CREATE TABLE IF NOT EXISTS tavolen_payment (id INTEGER PRIMARY KEY AUTOINCREMENT, "
    "room TEXT NOT NULL, stayStart TEXT NOT NULL, method TEXT NOT NULL, "
    "amount INTEGER NOT NULL, paidAt TEXT NOT NULL, grade INTEGER NOT NULL DEFAULT 0, "
    "approval TEXT NOT NULL DEFAULT '', reason TEXT NOT NULL DEFAULT '', "
    "receipt TEXT NOT NULL DEFAULT '')",
    // The settlement reads the payments of a range of stays; the popup those of one.
    "CREATE INDEX IF NOT EXISTS tavolen_payment_stay ON tavolen_payment (stayStart, room)",
    ("CREATE TABLE IF NOT EXISTS tavolen_payment_since (id INTEGER PRIMARY KEY CHECK (id = 1), "
     "since TEXT NOT NULL)"),
};

// The placeholders :N1 to :N9 take the values in the order values() lists them, so the two must
// stay in step.
constexpr char kInsert[] =
    "INSERT INTO tavolen_payment (room, stayStart, method, amount, paidAt, grade, approval, "
    "reason, receipt) VALUES (:N1, :N2, :N3, :N4, :N5, :N6, :N7, :N8, :N9)";
constexpr char kChange[] =
    "UPDATE tavolen_payment SET method = :N1, amount = :N2, reason = :N3 WHERE id = :N4";
constexpr char kColumns[] =
    "SELECT id, room, stayStart, method, amount, paidAt, grade, approval, reason, receipt "
    "FROM tavolen_payment ";

// paidAt is stored to the second, and paidAtOf reads only this 14-character form back.
const QString kPaidAt = QStringLiteral("yyyyMMddHHmmss");

// The order matches the columns of kInsert: room, stayStart, method word, amount, paidAt, grade,
// approval, reason, receipt.
QStringList values(const Payment& p) {
    return {p.room,
            p.stayStart,
            payMethodWord(p.method),
            QString::number(p.amount),
            p.paidAt.toString(kPaidAt),
            QString::number(p.grade),
            p.approval,
            p.reason,
            p.receipt};
}

// "yyyyMMddHHmmss" read by hand: QDateTime::fromString with a format costs as much as the rest
// of a month's settlement.
QDateTime paidAtOf(const QString& t) {
    // Any other length, a 12-character "yyyyMMddHHmm" stamp included, gives a null QDateTime. A
    // non-digit part reads as 0, so month 0 makes the date invalid and the result null too.
    if (t.size() != 14) return {};
    const auto part = [&](int from, int size) { return QStringView(t).mid(from, size).toInt(); };
    const QDate date(part(0, 4), part(4, 2), part(6, 2));
    const QTime time(part(8, 2), part(10, 2), part(12, 2));
    return date.isValid() && time.isValid() ? QDateTime(date, time) : QDateTime();
}

// Column indexes follow kColumns, and the narrowed SELECT in ofStaysBetween keeps the same ten
// positions.
Payment read(sqlite3_stmt* s) {
    Payment p;
    p.id = sqlite3_column_int64(s, 0);
    p.room = text(s, 1);
    p.stayStart = text(s, 2);
    // A word this version does not know (a row written by hand) is counted as 기타.
    p.method = payMethodOfWord(text(s, 3)).value_or(PayMethod::Other);
    p.amount = sqlite3_column_int64(s, 4);
    p.paidAt = paidAtOf(text(s, 5));
    p.grade = sqlite3_column_int(s, 6);
    p.approval = text(s, 7);
    p.reason = text(s, 8);
    p.receipt = text(s, 9);
    return p;
}

// step is true when the query returns a row, that is, when sqlite_master lists the table.
bool tableExists(sqlite3* db, const char* name = "tavolen_payment") {
    return step(db, prepare(db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1",
                            {QString::fromLatin1(name)})
                        .get());
}

}  // namespace

// INSERT OR IGNORE keeps the stamp of the first install, so later installs leave it alone; only
// setSince changes it.
void payments::install(sqlite3* db, const QDateTime& now) {
    for (const char* sql : kInstall) exec(db, sql);
    step(db, prepare(db, "INSERT OR IGNORE INTO tavolen_payment_since (id, since) VALUES (1, ?1)",
                     {now.toString(QStringLiteral("yyyyMMddHHmm"))})
                 .get());
}

// Twelve nines sort after every "yyyyMMddHHmm" stamp when compared as text, so every stay counts
// as begun before it.
QString payments::since(sqlite3* db) {
    // Without the marker every stay is one of before.
    const QString always = QStringLiteral("999999999999");
    if (!tableExists(db, "tavolen_payment_since")) return always;
    const Statement s = prepare(db, "SELECT since FROM tavolen_payment_since WHERE id = 1");
    return step(db, s.get()) ? text(s.get(), 0) : always;
}

// The upsert creates row 1 or overwrites its stamp, so the table never holds more than one marker.
void payments::setSince(sqlite3* db, const QString& stamp) {
    step(db, prepare(db,
                     "INSERT INTO tavolen_payment_since (id, since) VALUES (1, ?1) "
                     "ON CONFLICT(id) DO UPDATE SET since = excluded.since",
                     {stamp})
                 .get());
}

// Nothing runs here. The statement carries its parameters and a message naming the room, the
// method and the amount.
StepStatement payments::insertStatement(const Payment& payment) {
    return {QString::fromLatin1(kInsert), values(payment),
            QStringLiteral("결제가 기록되지 않았습니다: %1호 %2 %3원")
                .arg(payment.room, payMethodWord(payment.method))
                .arg(payment.amount)};
}

StepStatement payments::changeStatement(qint64 id, PayMethod method, qint64 amount,
                                        const QString& reason) {
    return {QString::fromLatin1(kChange),
            {payMethodWord(method), QString::number(amount), reason, QString::number(id)},
            QStringLiteral("결제 변경이 기록되지 않았습니다")};
}

// Runs the insert at once, on its own, outside any desk action's step.
void payments::insert(sqlite3* db, const Payment& payment) {
    step(db, prepare(db, kInsert, values(payment)).get());
}

// Lists one stay's payments in the order recorded, by ascending id.
std::vector<Payment> payments::ofStay(sqlite3* db, const QString& room,
                                      const QString& stayStart) {
    std::vector<Payment> list;
    if (!tableExists(db)) return list;
    const Statement s = prepare(
        db, (QByteArray(kColumns) + "WHERE stayStart = ?1 AND room = ?2 ORDER BY id").constData(),
        {stayStart, room});
    while (step(db, s.get())) list.push_back(read(s.get()));
    return list;
}

// An unknown id, or a missing table, gives a default Payment.
Payment payments::byId(sqlite3* db, qint64 id) {
    if (!tableExists(db)) return {};
    const Statement s = prepare(db, (QByteArray(kColumns) + "WHERE id = ?1").constData(),
                                {QString::number(id)});
    return step(db, s.get()) ? read(s.get()) : Payment{};
}

// Stays starting at or after startStamp and before endStamp. Unused columns come back as '' or 0,
// so read() still finds each value at its index.
PaymentBook payments::ofStaysBetween(sqlite3* db, const QString& startStamp,
                                     const QString& endStamp) {
    PaymentBook book;
    if (!tableExists(db)) return book;
    const Statement s = prepare(
        db,
        // In the index's own order (a stay's payments still in the order recorded): ordered by
        // id alone, SQLite would rather walk the whole table than sort.
        // Only what the settlement's columns need: the stay, the method, the amount, the reason.
        "SELECT id, room, stayStart, method, amount, '', 0, '', reason, '' FROM tavolen_payment "
        "WHERE stayStart >= ?1 AND stayStart < ?2 ORDER BY stayStart, room, id",
        {startStamp, endStamp});
    while (step(db, s.get())) book.add(read(s.get()));
    return book;
}
