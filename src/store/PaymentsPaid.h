#pragma once

#include <QDateTime>
#include <vector>

#include "money/Payment.h"

struct sqlite3;

// The payments by the time they were made (table tavolen_payment, see PaymentStore.h), for the
// drawer and the card list. A database without the table has none.
namespace payments {

// The payments made from `from` (included) to `to` (excluded), by the time they were made.
// Raises DatabaseError.
std::vector<Payment> paidBetween(sqlite3* db, const QDateTime& from, const QDateTime& to);

// Every payment of the stays begun from `startStamp` (included) to `endStamp` (excluded), the
// ledger's "yyyyMMddHHmm", in the order they were made. Raises DatabaseError.
std::vector<Payment> ofStaysBegunBetween(sqlite3* db, const QString& startStamp,
                                         const QString& endStamp);

}  // namespace payments
