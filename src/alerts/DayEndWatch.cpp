/*
 * Once per ended business day, finds the cash payments of that day's stays that have no cash
 * receipt, queues one alert listing them and marks the day as checked. The check, the alert and
 * the mark run in one transaction, so a failure leaves the day unmarked and the next call tries it
 * again.
 */
#include "alerts/DayEndWatch.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "alerts/AlertQueue.h"
#include "money/BusinessDay.h"
#include "money/CashReceipt.h"
#include "money/WonText.h"
#include "store/PaymentsPaid.h"
#include "store/SqliteSteps.h"

namespace {

using namespace sqliteSteps;

// Looks in sqlite_master so that a database without the alert queue table still gets its day
// checked and marked, just without an alert.
bool hasTable(sqlite3* db, const char* name) {
    return step(db, prepare(db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1",
                            {QString::fromLatin1(name)})
                        .get());
}

}  // namespace

std::vector<Payment> dayEndWatch::check(sqlite3* db, const QDateTime& now, int settlementHour) {
    // The business day before the one `now` falls in under the settlement hour, which is the
    // latest day that has fully ended.
    const BusinessDay ended = BusinessDay::of(now, settlementHour).previous();
    const QString day = ended.date.toString(Qt::ISODate);
    exec(db,
         "CREATE TABLE IF NOT EXISTS tavolen_day_end (day TEXT PRIMARY KEY, checkedAt TEXT NOT "
         "NULL, missingReceipts INTEGER NOT NULL)");
    // A row for the day means it was handled before; returning empty here keeps later minute ticks
    // from raising the alert again.
    if (step(db, prepare(db, "SELECT 1 FROM tavolen_day_end WHERE day = ?1", {day}).get()))
        return {};
    Transaction transaction(db);
    const std::vector<Payment> missing = missingCashReceipts(
        payments::ofStaysBegunBetween(db, ended.startStamp(), ended.endStamp()));
    const QString at = now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!missing.empty() && hasTable(db, "tavolen_alert_queue")) {
        QJsonArray listed;
        for (const Payment& p : missing)
            listed.append(QStringLiteral("%1호 %2 현금 %3원")
                              .arg(p.room, p.paidAt.toString(QStringLiteral("MM-dd HH:mm")),
                                   wonText(p.amount)));
        const QJsonObject detail{{QStringLiteral("day"), day},
                                 {QStringLiteral("period"), ended.periodText()},
                                 {QStringLiteral("payments"), listed}};
        alertQueue::raise(db, QStringLiteral("cash_receipt_missing"), at,
                          QString::fromUtf8(QJsonDocument(detail).toJson(QJsonDocument::Compact)));
    }
    // Written even when nothing was missing, so a day without such payments is not looked at
    // again.
    step(db, prepare(db,
                     "INSERT INTO tavolen_day_end (day, checkedAt, missingReceipts) "
                     "VALUES (?1, ?2, ?3)",
                     {day, at, QString::number(missing.size())})
                 .get());
    transaction.commit();
    return missing;
}
