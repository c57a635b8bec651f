#pragma once

#include <QDateTime>
#include <QString>
#include <vector>

#include "money/Payment.h"
#include "money/StayMoney.h"
#include "store/StepJournal.h"

struct sqlite3;

// The payments towards stays, in the desk's database: the table `tavolen_payment`, one row per
// payment (a refund is a negative one), naming its stay by the ledger row's `roomNum` and
// `IDateTime`. A payment is written in the durable step of the action that records it, with its
// trail row when it needs one.
//
// `tavolen_payment_since` keeps the moment ("yyyyMMddHHmm") from which the desk records
// payments: the first start of a program that knows them. Ledger rows of stays begun before it
// and without a payment count as 현금 (see StayMoney.h), so that history reads as it always did.
namespace payments {

// Creates the tables and the index, and the marker with `now` when there is none. Runs inside
// the caller's transaction, if any. Raises DatabaseError.
void install(sqlite3* db, const QDateTime& now);
// The marker; without it (a database the desk has not opened since) every stay is one of
// before: "999999999999". Raises DatabaseError.
QString since(sqlite3* db);
// Sets the marker (data brought in from elsewhere, tests). Raises DatabaseError.
void setSince(sqlite3* db, const QString& stamp);

// The payment as a statement of a board step.
StepStatement insertStatement(const Payment& payment);
// Changes a recorded payment's method and amount (and its reason); a statement of a step.
StepStatement changeStatement(qint64 id, PayMethod method, qint64 amount, const QString& reason);
// Adds the payment on `db`, inside the caller's transaction. Raises DatabaseError.
void insert(sqlite3* db, const Payment& payment);

// The payments of one stay, in the order recorded. Raises DatabaseError.
std::vector<Payment> ofStay(sqlite3* db, const QString& room, const QString& stayStart);
// One payment by its id; id 0 when there is none. Raises DatabaseError.
Payment byId(sqlite3* db, qint64 id);
// The payments of the stays begun from `startStamp` (included) to `endStamp` (excluded), the
// ledger's "yyyyMMddHHmm". Raises DatabaseError.
PaymentBook ofStaysBetween(sqlite3* db, const QString& startStamp, const QString& endStamp);

}  // namespace payments
