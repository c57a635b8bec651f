/*
 * Reads payment rows from tavolen_payment for the two queries of the header: one filters by when
 * the payment was made, the other by when its stay began. Both go through read(). It first looks
 * in sqlite_master, so a database without the table gives an empty list. It then builds the SELECT
 * from the caller's WHERE fragment, binds the values as ?1 and ?2, and turns each row into a
 * Payment, in paidAt order and then id order.
 */
#include "store/PaymentsPaid.h"

#include "store/SqliteSteps.h"

namespace {

using namespace sqliteSteps;

// read() parses paidAt in this form, and paidBetween formats its bounds in it. The form is fixed
// width with the largest field first, so the text comparison in SQL orders as the times do.
const QString kPaidStamp = QStringLiteral("yyyyMMddHHmmss");

bool hasTable(sqlite3* db, const char* name) {
    const Statement s =
        prepare(db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1",
                {QString::fromLatin1(name)});
    return step(db, s.get());
}

// `where` is joined into the SQL text as it is, while the values are bound. Payments with the same
// paidAt text fall back to id order.
std::vector<Payment> read(sqlite3* db, const char* where, const QStringList& values) {
    std::vector<Payment> payments;
    if (!hasTable(db, "tavolen_payment")) return payments;
    const Statement s = prepare(db,
                                (QByteArray("SELECT id, room, stayStart, method, amount, paidAt, "
                                            "grade, approval, reason, receipt FROM "
                                            "tavolen_payment WHERE ") +
                                 where + " ORDER BY paidAt, id")
                                    .constData(),
                                values);
    while (step(db, s.get())) {
        Payment p;
        p.id = sqlite3_column_int64(s.get(), 0);
        p.room = text(s.get(), 1);
        p.stayStart = text(s.get(), 2);
        // A word this desk does not know stays out of every method's sum but "기타".
        p.method = payMethodOfWord(text(s.get(), 3)).value_or(PayMethod::Other);
        p.amount = sqlite3_column_int64(s.get(), 4);
        // A text that does not match kPaidStamp gives an invalid QDateTime here rather than an
        // error.
        p.paidAt = QDateTime::fromString(text(s.get(), 5), kPaidStamp);
        p.grade = sqlite3_column_int(s.get(), 6);
        p.approval = text(s.get(), 7);
        p.reason = text(s.get(), 8);
        p.receipt = text(s.get(), 9);
        payments.push_back(p);
    }
    return payments;
}

}  // namespace

std::vector<Payment> payments::paidBetween(sqlite3* db, const QDateTime& from,
                                           const QDateTime& to) {
    return read(db, "paidAt >= ?1 AND paidAt < ?2",
                {from.toString(kPaidStamp), to.toString(kPaidStamp)});
}

std::vector<Payment> payments::ofStaysBegunBetween(sqlite3* db, const QString& startStamp,
                                                   const QString& endStamp) {
    return read(db, "stayStart >= ?1 AND stayStart < ?2", {startStamp, endStamp});
}
