/*
 * Checks the cash drawer store against a fixed clock: what the drawer should hold since the last
 * handover or the business day's start, how a counted handover compares with that, and when the
 * difference queues an owner alert. Each test builds a DrawerDesk, which opens a fresh database,
 * installs an alert queue that takes only drawer differences, and adds payments a given number of
 * minutes before the clock. Handovers and payouts must reach the audit trail in the same write,
 * refuse bad input, and stay unchanged once written.
 */
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include "alerts/AlertQueue.h"
#include "alerts/AlertSettings.h"
#include "store/Database.h"
#include "store/DrawerStore.h"
#include "store/IniStore.h"
#include "store/PaymentStore.h"
#include "support/Fakes.h"
#include "support/StoreHelpers.h"

namespace {

// Members are built in declaration order, so the directory exists before the database and the
// clock before the store that reads it.
struct DrawerDesk {
    QTemporaryDir dir;
    Database db{dir.path()};
    FixedClock clock{QDateTime(QDate(2026, 12, 12), QTime(10, 0))};
    DrawerStore drawer{db, clock};

    DrawerDesk() {
        db.open();
        // The owner is told by webhook of a drawer that does not add up.
        AlertSettings settings;
        settings.webhook = QStringLiteral("https://owner.example/hook");
        settings.kinds = {QStringLiteral("drawer_difference")};
        alertQueue::install(db.connection(), settings);
    }
    // Payments are dated back from the fixed 10:00 clock, so minutesAgo = 120 gives 08:00, before
    // a 09:00 business-day start.
    void pay(PayMethod method, qint64 amount, int minutesAgo = 1) {
        Payment p;
        p.room = QStringLiteral("101");
        p.stayStart = QStringLiteral("202612120900");
        p.method = method;
        p.amount = amount;
        p.paidAt = clock.now().addSecs(-60 * minutesAgo);
        payments::insert(db.connection(), p);
    }
    std::vector<QStringList> trail() {
        return rowsOf(db, QStringLiteral("SELECT action, grade, detail FROM tavolen_audit WHERE "
                                         "action LIKE 'drawer%' ORDER BY seq"));
    }
    // Counts queued alerts of this kind; each difference past the limit adds one row here.
    int alerts() {
        return int(rowsOf(db, QStringLiteral("SELECT seq FROM tavolen_alert_queue WHERE kind = "
                                             "'drawer_difference'"))
                       .size());
    }
};

QJsonObject json(const QString& text) { return QJsonDocument::fromJson(text.toUtf8()).object(); }

TEST(DrawerStore, AHandoverCountsFromTheLastOneAndGoesToTheTrailWithItsDifference) {
    DrawerDesk d;
    // Before any handover: from the start of the business day (09:00), cash only.
    d.pay(PayMethod::Cash, 50000);
    d.pay(PayMethod::Card, 30000);
    d.pay(PayMethod::Cash, -10000);
    d.pay(PayMethod::Cash, 99000, 120);  // 08:00: yesterday's business day
    d.drawer.pay(5000, QStringLiteral("생수 구입"), 1);
    // 50,000 − 10,000 − 5,000 payout = 35,000; the card payment and the 08:00 cash, which falls in
    // the previous business day, are left out.
    EXPECT_EQ(d.drawer.standing(9).expectation.expected(), 35000);

    DrawerCount typed;
    typed.typedTotal = 30000;
    const DrawerHandover first =
        d.drawer.handOver(typed, 1, QStringLiteral("김"), {}, kDefaultDrawerAlertWon, 9);
    EXPECT_EQ(first.expectation.expected(), 35000);
    // 30,000 typed against 35,000 expected gives −5,000, within the default limit, so nothing is
    // queued.
    EXPECT_EQ(first.difference, -5000);
    EXPECT_FALSE(first.alerted);
    EXPECT_EQ(d.alerts(), 0) << "5,000 short is not above 10,000";

    // The next shift starts from the 30,000 counted.
    d.clock.advanceMinutes(60);
    d.pay(PayMethod::Cash, 20000);
    DrawerCount counted;
    counted.pieces = {0, 1, 0, 0, 0, 0};  // one 10,000 note
    const DrawerHandover second =
        d.drawer.handOver(counted, 2, {}, QStringLiteral("교대"), kDefaultDrawerAlertWon, 9);
    EXPECT_EQ(second.expectation.openingFloat, 30000);
    EXPECT_EQ(second.expectation.cashIn, 20000);
    EXPECT_EQ(second.expectation.payouts, 0);
    // 30,000 opening + 20,000 cash − 0 payouts = 50,000 expected; one 10,000 note counted gives
    // −40,000, past the limit.
    EXPECT_EQ(second.difference, -40000);
    EXPECT_TRUE(second.alerted);
    EXPECT_EQ(d.alerts(), 1);

    const auto trail = d.trail();
    // The payout made before the first handover comes first, then the two handovers, in sequence
    // order.
    ASSERT_EQ(trail.size(), 3u);
    EXPECT_EQ(trail[0][0], QStringLiteral("drawer_payout"));
    EXPECT_EQ(json(trail[0][2]).value("reason").toString(), QStringLiteral("생수 구입"));
    EXPECT_EQ(trail[2][0], QStringLiteral("drawer_handover"));
    // The grade column holds the second argument given to handOver.
    EXPECT_EQ(trail[2][1], QStringLiteral("2"));
    const QJsonObject detail = json(trail[2][2]);
    EXPECT_EQ(detail.value("counted").toInteger(), 10000);
    EXPECT_EQ(detail.value("expected").toInteger(), 50000);
    EXPECT_EQ(detail.value("difference").toInteger(), -40000);
    EXPECT_EQ(detail.value("pieces").toString(), QStringLiteral("0,1,0,0,0,0"));

    // 09:00 to 09:00 the next day spans one business day; both handovers come back in the order
    // made.
    const auto listed = DrawerStore::handoversBetween(d.db.connection(),
                                                      QDateTime(QDate(2026, 12, 12), QTime(9, 0)),
                                                      QDateTime(QDate(2026, 12, 13), QTime(9, 0)));
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].count.typedTotal, 30000);
    EXPECT_EQ(listed[1].count.pieces[1], 1);
    EXPECT_EQ(listed[1].note, QStringLiteral("교대"));
}

TEST(DrawerStore, AHandoverThatCannotReachTheTrailIsNotRecordedAtAll) {
    DrawerDesk d;
    // With every audit insert aborted, the handover and payout must leave no row and queue no
    // alert: each record and its trail entry are written together or not at all.
    execSql(d.db,
            "CREATE TRIGGER refuse BEFORE INSERT ON tavolen_audit "
            "BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    DrawerCount count;
    count.typedTotal = 100000;
    EXPECT_THROW(d.drawer.handOver(count, 1, {}, {}, 0, 9), DatabaseError);
    EXPECT_THROW(d.drawer.pay(5000, QStringLiteral("세탁"), 1), DatabaseError);
    EXPECT_TRUE(rowsOf(d.db, "SELECT id FROM tavolen_drawer_handover").empty());
    EXPECT_TRUE(rowsOf(d.db, "SELECT id FROM tavolen_drawer_payout").empty());
    EXPECT_EQ(d.alerts(), 0);
}

TEST(DrawerStore, RefusesBadInputAndKeepsWhatItWrote) {
    DrawerDesk d;
    // A reason of only spaces, a zero amount and a negative piece count are each refused before
    // anything is written.
    EXPECT_THROW(d.drawer.pay(5000, QStringLiteral("  "), 1), TavolenError);
    EXPECT_THROW(d.drawer.pay(0, QStringLiteral("세탁"), 1), TavolenError);
    DrawerCount negative;
    negative.pieces[0] = -1;
    EXPECT_THROW(d.drawer.handOver(negative, 1, {}, {}, 0, 9), TavolenError);
    EXPECT_TRUE(rowsOf(d.db, "SELECT id FROM tavolen_drawer_payout").empty());

    DrawerCount count;
    count.typedTotal = 0;
    d.drawer.handOver(count, 1, {}, {}, 0, 9);
    d.drawer.pay(1000, QStringLiteral("세탁"), 1);
    // Written handover and payout rows cannot be updated or deleted; the database raises an error
    // on either.
    EXPECT_THROW(execSql(d.db, "UPDATE tavolen_drawer_handover SET counted = 5"), DatabaseError);
    EXPECT_THROW(execSql(d.db, "DELETE FROM tavolen_drawer_handover"), DatabaseError);
    EXPECT_THROW(execSql(d.db, "UPDATE tavolen_drawer_payout SET amount = 5"), DatabaseError);
    EXPECT_THROW(execSql(d.db, "DELETE FROM tavolen_drawer_payout"), DatabaseError);
}

TEST(DrawerStore, TheAlertLimitComesFromTheSettings) {
    QTemporaryDir dir;
    IniStore ini(dir.filePath("TavolenConfig.ini"));
    // Unset, the limit is 10,000 won; a negative value falls back to that default.
    EXPECT_EQ(drawerAlertWon(ini), 10000);
    ini.writeString("Money", "DrawerAlertWon", "5000");
    EXPECT_EQ(drawerAlertWon(ini), 5000);
    ini.writeString("Money", "DrawerAlertWon", "-3");
    EXPECT_EQ(drawerAlertWon(ini), 10000);
}

}  // namespace
