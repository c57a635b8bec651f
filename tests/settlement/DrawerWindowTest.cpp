/*
 * Checks the cash-drawer window and the daily settlement's money notes against a ledger fixture
 * with a fixed clock and scripted dialogs. Payments are inserted straight into the payment store.
 * The window then shows the cash the drawer should hold, takes payouts and a count by denomination
 * or typed total, and records a handover that the next window and the settlement view read back.
 * Errors, infos and confirmation answers go through ScriptedDialogs, which collects them for
 * checking in place of real message boxes.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include "settlement/SettlementFixture.h"
#include "settlement/ui/DrawerWindow.h"
#include "settlement/ui/SettlementView.h"
#include "store/CardImportStore.h"
#include "store/PaymentStore.h"

namespace {

struct DrawerFixture : LedgerFixture {
    // The clock stands at 14:00 on the same day every payment is dated, after all the payments
    // these tests make.
    FixedClock clock{QDateTime(QDate(2026, 12, 12), QTime(14, 0))};
    ScriptedDialogs dialogs;
    // Read through the lambda in parts() each time it is needed, so the audit trail records
    // whatever grade is set.
    int grade = 1;

    // Stores "09" as the CashTime start hour before any window is built.
    DrawerFixture() { ini.writeString("CashTime", "start", "09"); }
    DrawerWindow::Parts parts() {
        return {db, ini, clock, dialogs, [this] { return grade; }};
    }
    void pay(const char* room, const char* stayStart, PayMethod method, qint64 amount, QTime at,
             const char* receipt = "") {
        Payment p;
        p.room = QString::fromLatin1(room);
        p.stayStart = QString::fromLatin1(stayStart);
        p.method = method;
        p.amount = amount;
        // Every payment is dated on the clock's day, and only the time varies.
        p.paidAt = QDateTime(QDate(2026, 12, 12), at);
        p.receipt = QString::fromLatin1(receipt);
        payments::insert(db.connection(), p);
    }
};

TEST(DrawerWindow, ShowsWhatTheDrawerShouldHoldAndRecordsTheCountedHandover) {
    DrawerFixture f;
    f.pay("101", "202612121000", PayMethod::Cash, 60000, QTime(10, 5));
    f.pay("102", "202612121100", PayMethod::Card, 45000, QTime(11, 0));
    DrawerWindow w(f.parts());
    // Only the 60,000 cash payment is expected in the drawer; the 45,000 card payment is left out.
    EXPECT_EQ(w.expectedLabel()->text(), QStringLiteral("60,000원"));

    // A supplier paid from the drawer, with its reason.
    w.payoutAmountBox()->setText("15,000");
    w.payoutReasonBox()->setText("세탁물 대금");
    // The 15,000 payout comes out of the drawer: 60,000 − 15,000 = 45,000 expected.
    w.recordPayout();
    EXPECT_TRUE(f.dialogs.errors.isEmpty()) << f.dialogs.errors.join('\n').toStdString();
    EXPECT_EQ(w.expectedLabel()->text(), QStringLiteral("45,000원"));

    // Counted by denomination: 40,000 + 3 × 1,000 + 2 × 500 = 44,000, one thousand short.
    w.piecesBox(1)->setValue(4);
    w.piecesBox(3)->setValue(3);
    w.piecesBox(4)->setValue(2);
    EXPECT_EQ(w.countedLabel()->text(), QStringLiteral("44,000원"));
    // 44,000 counted against 45,000 expected shows as a 1,000 shortfall.
    EXPECT_EQ(w.differenceLabel()->text(), QStringLiteral("부족 1,000원"));
    // A typed total stands in for the pieces.
    w.totalBox()->setText("45,000");
    EXPECT_EQ(w.differenceLabel()->text(), QStringLiteral("차액 없음"));
    EXPECT_FALSE(w.piecesBox(0)->isEnabled());
    // A total written with a unit word is not a plain number, so count() has no value. Clearing
    // the box returns to the pieces' 44,000.
    w.totalBox()->setText("4만");
    EXPECT_FALSE(w.count().has_value());
    w.totalBox()->clear();

    w.clerkBox()->setText("박");
    // The handover is recorded and reports its difference in a single info message.
    EXPECT_TRUE(w.handOver());
    EXPECT_EQ(f.dialogs.infos.size(), 1);
    EXPECT_TRUE(f.dialogs.infos[0].contains(QStringLiteral("부족 1,000원")))
        << f.dialogs.infos[0].toStdString();
    const auto trail =
        rowsOf(f.db, "SELECT action, grade FROM tavolen_audit WHERE action LIKE 'drawer%'");
    // Two drawer audit rows, the second being the handover with the grade from the fixture.
    ASSERT_EQ(trail.size(), 2u);
    EXPECT_EQ(trail[1], (QStringList{"drawer_handover", "1"}));

    // The next window starts from what was counted.
    DrawerWindow next(f.parts());
    // The next window expects the 44,000 that was counted, not the 45,000 that was computed.
    EXPECT_EQ(next.expectedLabel()->text(), QStringLiteral("44,000원"));
}

TEST(DrawerWindow, ADeclinedConfirmationOrABadTotalRecordsNothing) {
    DrawerFixture f;
    DrawerWindow w(f.parts());
    // The scripted answer declines the confirmation, so nothing is recorded and no error is shown.
    f.dialogs.answers = {false};
    EXPECT_FALSE(w.handOver());
    // "12.5" is not a whole amount, so handOver refuses with one error.
    w.totalBox()->setText("12.5");
    EXPECT_FALSE(w.handOver());
    EXPECT_EQ(f.dialogs.errors.size(), 1);
    w.payoutAmountBox()->setText("5000");
    // A payout amount without a reason is refused with a second error.
    w.recordPayout();  // no reason
    EXPECT_EQ(f.dialogs.errors.size(), 2);
    // Neither the handover table nor the payout table gained a row from any of the refusals.
    EXPECT_TRUE(rowsOf(f.db, "SELECT id FROM tavolen_drawer_handover").empty());
    EXPECT_TRUE(rowsOf(f.db, "SELECT id FROM tavolen_drawer_payout").empty());
}

// The daily settlement lists the day's handovers, the cash payments that needed a receipt
// number and have none, and the last card list; printing and exports carry the same lines.
TEST(DrawerWindow, TheDailySettlementListsHandoversMissingReceiptsAndTheCardList) {
    DrawerFixture f;
    f.addStay("101", "202612121000", "202612121200", "대실", "120000");
    f.pay("101", "202612121000", PayMethod::Cash, 120000, QTime(10, 1));
    f.addStay("102", "202612121100", "", "숙박", "150000");
    // This cash payment has a receipt number, so only room 101's payment should be listed as
    // missing one.
    f.pay("102", "202612121100", PayMethod::Cash, 150000, QTime(11, 1), "9876543");
    DrawerStore store(f.db, f.clock);
    DrawerCount count;
    count.typedTotal = 270000;
    // A handover typed as 270,000, which matches the two cash payments (120,000 + 150,000)
    // exactly.
    store.handOver(count, 1, QStringLiteral("김"), {}, 10000, 9);
    // Of the counts given here, 4 and 7 appear in the note below as matches and mismatches.
    cardImports::record(f.db.connection(),
                        {0, "2026-12-13 10:02:00", "/tmp/cards.csv", "", 8, 4, 7, {}});

    SettlementView v(SettlementKind::Daily, SettlementViewParts{f.db, f.ini, f.clock, f.dialogs,
                                                                [] { return 1; }, [](int) {}});
    ASSERT_TRUE(f.dialogs.errors.isEmpty()) << f.dialogs.errors.join('\n').toStdString();
    const QStringList notes = v.moneyNotesLabel()->text().split('\n');
    ASSERT_EQ(notes.size(), 3) << v.moneyNotesLabel()->text().toStdString();
    EXPECT_EQ(notes[0],
              QStringLiteral(
                  "근무 교대 12-12 14:00 김: 센 돈 270,000원, 있어야 할 돈 270,000원, 차액 없음"));
    EXPECT_EQ(notes[1], QStringLiteral("현금영수증 번호 없음: 101호 12-12 10:01 현금 120,000원"));
    EXPECT_EQ(notes[2], QStringLiteral("카드 대조 2026-12-13 10:02: 일치 4건, 불일치 7건"));
    // The report built for printing and export carries the same three note lines that are shown.
    EXPECT_EQ(v.report().notes, notes);

    bool opened = false;
    // The drawer button only calls the openDrawer callback, which the test replaces to observe the
    // click.
    v.openDrawer = [&] { opened = true; };
    QTest::mouseClick(v.drawerButton(), Qt::LeftButton);
    EXPECT_TRUE(opened);
}

}  // namespace
