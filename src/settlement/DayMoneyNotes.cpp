/*
 * Builds the day's money notes as text lines: first one per drawer handover in the range, then one
 * per cash payment the receipt check returns among stays begun in it, then the summary of the last
 * stored card import if there is one.
 */
#include "settlement/DayMoneyNotes.h"

#include "money/CashReceipt.h"
#include "money/WonText.h"
#include "store/CardImportStore.h"
#include "store/DrawerStore.h"
#include "store/PaymentsPaid.h"

namespace {

QString roomText(const QString& room) {
    bool digits = !room.isEmpty();
    for (const QChar c : room) digits = digits && c.isDigit();
    // Room "203" reads "203호"; a room with any non-digit, or an empty one, stays as it is.
    return digits ? room + QStringLiteral("호") : room;
}

QString won(qint64 amount) { return wonText(amount) + QStringLiteral("원"); }

const QString kShown = QStringLiteral("MM-dd HH:mm");
const QString kStamp = QStringLiteral("yyyyMMddHHmm");

}  // namespace

QStringList dayMoneyNotes::read(sqlite3* db, const QDateTime& start, const QDateTime& end) {
    QStringList notes;
    for (const DrawerHandover& h : DrawerStore::handoversBetween(db, start, end)) {
        QString line = QStringLiteral("근무 교대 %1").arg(h.at.toString(kShown));
        if (!h.clerk.isEmpty()) line += QLatin1Char(' ') + h.clerk;
        line +=
            QStringLiteral(": 센 돈 %1, 있어야 할 돈 %2, %3")
                .arg(won(h.counted), won(h.expectation.expected()), differenceText(h.difference));
        if (h.expectation.payouts != 0)
            line += QStringLiteral(" (지출 %1)").arg(won(h.expectation.payouts));
        notes << line;
    }
    // The payment query takes the range as yyyyMMddHHmm stamps, the form stays' starts are stored
    // in.
    for (const Payment& p : missingCashReceipts(
             payments::ofStaysBegunBetween(db, start.toString(kStamp), end.toString(kStamp))))
        notes << QStringLiteral("현금영수증 번호 없음: %1 %2 현금 %3")
                     .arg(roomText(p.room), p.paidAt.toString(kShown), won(p.amount));
    // This note does not depend on the range: it is always the last import stored.
    if (const std::optional<cardImports::Stored> last = cardImports::last(db))
        notes << last->summary();
    return notes;
}
