#include "store/PaymentsPaid.h"

#include "store/SqliteSteps.h"

namespace {

using namespace sqliteSteps;

const QString kPaidStamp = QStringLiteral("yyyyMMddHHmmss");

bool hasTable(sqlite3* db, const char* name) {
    const Statement s =
        prepare(db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1",
                {QString::fromLatin1(name)});
    return step(db, s.get());
}

}  // namespace

std::vector<Payment> payments::paidBetween(sqlite3* db, const QDateTime& from,
                                           const QDateTime& to) {
    std::vector<Payment> payments;
    if (!hasTable(db, "tavolen_payment")) return payments;
    const Statement s = prepare(db,
                                "SELECT id, room, stayStart, method, amount, paidAt, grade, "
                                "approval, reason, receipt FROM tavolen_payment "
                                "WHERE paidAt >= ?1 AND paidAt < ?2 ORDER BY paidAt, id",
                                {from.toString(kPaidStamp), to.toString(kPaidStamp)});
    while (step(db, s.get())) {
        Payment p;
        p.id = sqlite3_column_int64(s.get(), 0);
        p.room = text(s.get(), 1);
        p.stayStart = text(s.get(), 2);
        // A word this desk does not know stays out of every method's sum but "기타".
        p.method = payMethodOfWord(text(s.get(), 3)).value_or(PayMethod::Other);
        p.amount = sqlite3_column_int64(s.get(), 4);
        p.paidAt = QDateTime::fromString(text(s.get(), 5), kPaidStamp);
        p.grade = sqlite3_column_int(s.get(), 6);
        p.approval = text(s.get(), 7);
        p.reason = text(s.get(), 8);
        p.receipt = text(s.get(), 9);
        payments.push_back(p);
    }
    return payments;
}
