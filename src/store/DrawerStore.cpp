/*
 * Records cash drawer payouts and handovers in two tables whose triggers forbid any update or
 * delete, and works out what the drawer should hold. standingAt is the core: it takes the last
 * handover's counted total as the opening float, or zero from the start of the current business
 * day, then sums payments and payouts from then to now through expectDrawer. standing reads that
 * in a transaction of its own, while handOver reads it inside the transaction that also inserts
 * the handover, its audit row and, when due, the alert. Times are stored as fixed-width
 * "yyyyMMddHHmmss" text so range comparisons on it follow time order.
 */
#include "store/DrawerStore.h"

#include <QJsonDocument>
#include <QJsonObject>

#include "alerts/AlertQueue.h"
#include "audit/AuditTrail.h"
#include "money/BusinessDay.h"
#include "money/WonText.h"
#include "platform/Clock.h"
#include "store/IniStore.h"
#include "store/PaymentsPaid.h"
#include "store/SqliteSteps.h"

namespace {

using namespace sqliteSteps;

// Fixed-width digits from year down to second make text order equal time order, which the `at >=
// ?1 AND at < ?2` ranges rely on.
const QString kAt = QStringLiteral("yyyyMMddHHmmss");

// A handover or a payout, once written, stays as it was: what the drawer held is not a figure
// to correct afterwards (a mistake is put right by the next count).
constexpr const char* kInstall[] = {
    "CREATE TABLE IF NOT EXISTS tavolen_drawer_handover (id INTEGER PRIMARY KEY AUTOINCREMENT, "
    "at TEXT NOT NULL, grade INTEGER NOT NULL, clerk TEXT NOT NULL DEFAULT '', "
    "pieces TEXT NOT NULL DEFAULT '', counted INTEGER NOT NULL, openingFloat INTEGER NOT NULL, "
    "cashIn INTEGER NOT NULL, cashRefunds INTEGER NOT NULL, payouts INTEGER NOT NULL, "
    "expected INTEGER NOT NULL, difference INTEGER NOT NULL, note TEXT NOT NULL DEFAULT '', "
    "alerted INTEGER NOT NULL DEFAULT 0)",
    "CREATE INDEX IF NOT EXISTS tavolen_drawer_handover_at ON tavolen_drawer_handover (at)",
    "CREATE TABLE IF NOT EXISTS tavolen_drawer_payout (id INTEGER PRIMARY KEY AUTOINCREMENT, "
    "at TEXT NOT NULL, amount INTEGER NOT NULL CHECK (amount > 0), "
    "reason TEXT NOT NULL CHECK (trim(reason) <> ''), grade INTEGER NOT NULL)",
    "CREATE INDEX IF NOT EXISTS tavolen_drawer_payout_at ON tavolen_drawer_payout (at)",
    "CREATE TRIGGER IF NOT EXISTS tavolen_drawer_handover_kept BEFORE UPDATE ON "
    "tavolen_drawer_handover BEGIN SELECT RAISE(ABORT, '근무 교대 기록은 바꿀 수 없습니다'); END",
    "CREATE TRIGGER IF NOT EXISTS tavolen_drawer_handover_not_deleted BEFORE DELETE ON "
    "tavolen_drawer_handover BEGIN SELECT RAISE(ABORT, '근무 교대 기록은 지울 수 없습니다'); END",
    "CREATE TRIGGER IF NOT EXISTS tavolen_drawer_payout_kept BEFORE UPDATE ON "
    "tavolen_drawer_payout BEGIN SELECT RAISE(ABORT, '시재 지출 기록은 바꿀 수 없습니다'); END",
    "CREATE TRIGGER IF NOT EXISTS tavolen_drawer_payout_not_deleted BEFORE DELETE ON "
    "tavolen_drawer_payout BEGIN SELECT RAISE(ABORT, '시재 지출 기록은 지울 수 없습니다'); END",
};

// Checks sqlite_master so readers can skip a missing table instead of failing on it.
bool hasTable(sqlite3* db, const char* name) {
    return step(db, prepare(db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1",
                            {QString::fromLatin1(name)})
                        .get());
}

QString piecesText(const DrawerCount& count) {
    // An empty pieces column marks a count entered as a total; countOf reads it back that way.
    if (count.typedTotal) return QString();
    QStringList pieces;
    for (int n : count.pieces) pieces << QString::number(n);
    return pieces.join(QLatin1Char(','));
}

DrawerCount countOf(const QString& pieces, qint64 counted) {
    DrawerCount count;
    const QStringList numbers = pieces.split(QLatin1Char(','), Qt::SkipEmptyParts);
    // A typed total stores an empty string, which splits into no numbers here; any count other
    // than one per denomination is likewise taken as a typed total of `counted`.
    if (numbers.size() != int(kDenominations.size())) {
        count.typedTotal = counted;
        return count;
    }
    for (size_t i = 0; i < kDenominations.size(); ++i) count.pieces[i] = numbers[int(i)].toInt();
    return count;
}

// The trailing space lets a WHERE or ORDER BY clause be appended directly. The stored expected
// column is not selected; expectation.expected() is worked out again from the four parts read.
constexpr char kHandoverColumns[] =
    "SELECT id, at, grade, clerk, pieces, counted, openingFloat, cashIn, cashRefunds, payouts, "
    "difference, note, alerted FROM tavolen_drawer_handover ";

DrawerHandover readHandover(sqlite3_stmt* s) {
    DrawerHandover h;
    h.id = sqlite3_column_int64(s, 0);
    h.at = QDateTime::fromString(text(s, 1), kAt);
    h.grade = sqlite3_column_int(s, 2);
    h.clerk = text(s, 3);
    h.counted = sqlite3_column_int64(s, 5);
    // pieces needs counted for the typed-total case, so counted is read first.
    h.count = countOf(text(s, 4), h.counted);
    h.expectation.openingFloat = sqlite3_column_int64(s, 6);
    h.expectation.cashIn = sqlite3_column_int64(s, 7);
    h.expectation.cashRefunds = sqlite3_column_int64(s, 8);
    h.expectation.payouts = sqlite3_column_int64(s, 9);
    h.difference = sqlite3_column_int64(s, 10);
    h.note = text(s, 11);
    h.alerted = sqlite3_column_int(s, 12) != 0;
    return h;
}

// from is included and to excluded; ties on the same second keep insertion order through id.
std::vector<DrawerPayout> payoutsBetween(sqlite3* db, const QDateTime& from, const QDateTime& to) {
    const Statement s = prepare(db,
                                "SELECT id, at, amount, reason, grade FROM tavolen_drawer_payout "
                                "WHERE at >= ?1 AND at < ?2 ORDER BY at, id",
                                {from.toString(kAt), to.toString(kAt)});
    std::vector<DrawerPayout> payouts;
    while (step(db, s.get()))
        payouts.push_back(
            {sqlite3_column_int64(s.get(), 0), QDateTime::fromString(text(s.get(), 1), kAt),
             sqlite3_column_int64(s.get(), 2), text(s.get(), 3), sqlite3_column_int(s.get(), 4)});
    return payouts;
}

// The drawer at `now`, read inside the caller's transaction.
DrawerStore::Standing standingAt(sqlite3* db, const QDateTime& now, int settlementHour) {
    // Installing first lets the reads below run on a database that never had a drawer table.
    DrawerStore::install(db);
    DrawerStore::Standing standing;
    const Statement last =
        prepare(db, (QByteArray(kHandoverColumns) + "ORDER BY id DESC LIMIT 1").constData());
    qint64 openingFloat = 0;
    if (step(db, last.get())) {
        standing.last = readHandover(last.get());
        // The last count is what the next shift starts with.
        openingFloat = standing.last->counted;
        // Whatever was recorded in the handover's second belongs to the shift it closed.
        standing.since = standing.last->at.addSecs(1);
    } else {
        // No handover yet: the drawer is taken to start empty at the beginning of the business day
        // that contains now.
        standing.since = BusinessDay::of(now, settlementHour).start();
    }
    // Ranges exclude their end and times have whole seconds, so adding one second includes
    // anything recorded in now's own second, e.g. now 10:00:05 gives to 10:00:06 and a payout at
    // 10:00:05 counts.
    const QDateTime to = now.addSecs(1);
    standing.payouts = payoutsBetween(db, standing.since, to);
    standing.expectation =
        expectDrawer(openingFloat, payments::paidBetween(db, standing.since, to), standing.payouts);
    return standing;
}

}  // namespace

qint64 drawerAlertWon(const IniStore& ini) {
    const qint64 won = ini.readInteger(QStringLiteral("Money"), QStringLiteral("DrawerAlertWon"),
                                       qint32(kDefaultDrawerAlertWon));
    // A negative setting falls back to the default, e.g. -5000 reads as kDefaultDrawerAlertWon;
    // zero is kept.
    return won < 0 ? kDefaultDrawerAlertWon : won;
}

// Every statement uses IF NOT EXISTS, so install can run before each write at little cost and
// without touching existing rows.
void DrawerStore::install(sqlite3* db) {
    for (const char* sql : kInstall) exec(db, sql);
    // The drawer reads payments by the time they were made.
    if (hasTable(db, "tavolen_payment"))
        exec(db, "CREATE INDEX IF NOT EXISTS tavolen_payment_paid ON tavolen_payment (paidAt)");
}

DrawerStore::Standing DrawerStore::standing(int settlementHour) {
    sqlite3* db = db_.connection();
    // One transaction makes the last handover, the payouts and the payments come from the same
    // state of the database.
    Transaction transaction(db);
    Standing s = standingAt(db, clock_.now(), settlementHour);
    transaction.commit();
    return s;
}

DrawerPayout DrawerStore::pay(qint64 amount, const QString& reason, int grade) {
    // Checked before any database access, so a rejected payout opens no transaction.
    const QString problem = payoutProblem(amount, reason);
    if (!problem.isEmpty()) throw TavolenError(problem);
    sqlite3* db = db_.connection();
    const QDateTime now = clock_.now();
    Transaction transaction(db);
    // The table may not exist yet on this connection's database; creating it in the transaction
    // keeps it with the row.
    install(db);
    step(db, prepare(db,
                     "INSERT INTO tavolen_drawer_payout (at, amount, reason, grade) "
                     "VALUES (?1, ?2, ?3, ?4)",
                     {now.toString(kAt), QString::number(amount), reason.trimmed(),
                      QString::number(grade)})
                 .get());
    // The row id is read straight after the insert, before any later statement on this connection
    // could change it; the reason is trimmed the same way as what was stored.
    const DrawerPayout payout{sqlite3_last_insert_rowid(db), now, amount, reason.trimmed(), grade};
    audit::insert(db,
                  {audit::Action::DrawerPayout,
                   grade,
                   {{QStringLiteral("amount"), amount}, {QStringLiteral("reason"), payout.reason}}},
                  now);
    transaction.commit();
    return payout;
}

DrawerHandover DrawerStore::handOver(const DrawerCount& count, int grade, const QString& clerk,
                                     const QString& note, qint64 alertWon, int settlementHour) {
    const QString problem = count.problem();
    if (!problem.isEmpty()) throw TavolenError(problem);
    sqlite3* db = db_.connection();
    const QDateTime now = clock_.now();
    Transaction transaction(db);
    // Reading the standing inside the write transaction means no payment or payout can land
    // between what was expected and the handover that records it.
    const Standing before = standingAt(db, now, settlementHour);
    DrawerHandover h;
    h.at = now;
    h.grade = grade;
    h.clerk = clerk.trimmed();
    h.count = count;
    h.counted = count.total();
    h.expectation = before.expectation;
    // Positive means more cash than expected, e.g. counted 95,000 against expected 100,000 gives
    // -5,000.
    h.difference = h.counted - h.expectation.expected();
    h.note = note.trimmed();
    h.alerted = drawerDifferenceAlerts(h.difference, alertWon);
    step(db,
         prepare(db,
                 "INSERT INTO tavolen_drawer_handover (at, grade, clerk, pieces, counted, "
                 "openingFloat, cashIn, cashRefunds, payouts, expected, difference, note, "
                 "alerted) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13)",
                 {now.toString(kAt), QString::number(grade), h.clerk, piecesText(count),
                  QString::number(h.counted), QString::number(h.expectation.openingFloat),
                  QString::number(h.expectation.cashIn), QString::number(h.expectation.cashRefunds),
                  QString::number(h.expectation.payouts), QString::number(h.expectation.expected()),
                  QString::number(h.difference), h.note,
                  h.alerted ? QStringLiteral("1") : QStringLiteral("0")})
             .get());
    // Taken before the detail is built so the audit row and alert can name the handover.
    h.id = sqlite3_last_insert_rowid(db);
    QJsonObject detail{{QStringLiteral("handover"), h.id},
                       {QStringLiteral("counted"), h.counted},
                       {QStringLiteral("expected"), h.expectation.expected()},
                       {QStringLiteral("difference"), h.difference},
                       {QStringLiteral("openingFloat"), h.expectation.openingFloat},
                       {QStringLiteral("cashIn"), h.expectation.cashIn},
                       {QStringLiteral("cashRefunds"), h.expectation.cashRefunds},
                       {QStringLiteral("payouts"), h.expectation.payouts}};
    if (!h.clerk.isEmpty()) detail.insert(QStringLiteral("clerk"), h.clerk);
    if (!h.note.isEmpty()) detail.insert(QStringLiteral("note"), h.note);
    if (!count.typedTotal) detail.insert(QStringLiteral("pieces"), piecesText(count));
    audit::insert(db, {audit::Action::DrawerHandover, grade, detail}, now);
    // The alert is raised only where the alert table exists; grade is added to the detail only for
    // the alert, after the audit row has been written without it.
    if (h.alerted && hasTable(db, "tavolen_alert_queue")) {
        detail.insert(QStringLiteral("grade"), grade);
        alertQueue::raise(db, QStringLiteral("drawer_difference"),
                          now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                          QString::fromUtf8(QJsonDocument(detail).toJson(QJsonDocument::Compact)));
    }
    transaction.commit();
    return h;
}

std::vector<DrawerHandover> DrawerStore::handoversBetween(sqlite3* db, const QDateTime& from,
                                                          const QDateTime& to) {
    std::vector<DrawerHandover> list;
    // Reads only: a database without the table gives an empty list rather than creating it.
    if (!hasTable(db, "tavolen_drawer_handover")) return list;
    const Statement s = prepare(
        db,
        (QByteArray(kHandoverColumns) + "WHERE at >= ?1 AND at < ?2 ORDER BY at, id").constData(),
        {from.toString(kAt), to.toString(kAt)});
    while (step(db, s.get())) list.push_back(readHandover(s.get()));
    return list;
}
