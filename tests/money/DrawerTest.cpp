/*
 * Pins the arithmetic and validation around the cash drawer, typed won amounts and cash-receipt
 * prompts, mostly through tables of cases whose expected numbers are worked out by hand. The
 * `paid` helper puts every payment on one stay start and one afternoon hour, so only the method,
 * amount, minute, room and receipt number vary between them. That minute matters only to
 * `missingCashReceipts`, which goes through a room's payments in time order.
 */
#include <gtest/gtest.h>

#include "money/CashReceipt.h"
#include "money/Drawer.h"
#include "money/WonText.h"

namespace {

// The minute sets a payment's time within 14:00, so tables can list payments out of time order and
// still fix their sequence. An empty receipt string stands for a cash payment with no receipt
// number.
Payment paid(PayMethod method, qint64 amount, int minute = 0, const char* room = "101",
             const char* receipt = "") {
    Payment p;
    p.room = QString::fromLatin1(room);
    p.stayStart = QStringLiteral("202612121400");
    p.method = method;
    p.amount = amount;
    p.paidAt = QDateTime(QDate(2026, 12, 12), QTime(14, minute));
    p.receipt = QString::fromLatin1(receipt);
    return p;
}

// Each case is checked twice: through `expected()` and through the sum of the expectation's four
// parts. That keeps the total and its breakdown from drifting apart. For example, "payouts leave
// it" gives 100000 + 60000 - 0 - (35000 + 5000) = 120000, so the third field of a `DrawerPayout`
// is the amount taken out.
TEST(Drawer, ExpectsTheFloatPlusCashInLessRefundsAndPayouts) {
    struct Case {
        const char* what;
        qint64 openingFloat;
        std::vector<Payment> payments;
        std::vector<DrawerPayout> payouts;
        qint64 expected;
    };
    const Case cases[] = {
        {"nothing happened", 200000, {}, {}, 200000},
        {"cash in",
         100000,
         {paid(PayMethod::Cash, 50000), paid(PayMethod::Cash, 30000)},
         {},
         180000},
        {"cards, transfers and apps never reach the drawer",
         100000,
         {paid(PayMethod::Card, 50000), paid(PayMethod::Transfer, 40000),
          paid(PayMethod::App, 30000), paid(PayMethod::Other, 10000),
          paid(PayMethod::Card, -50000)},
         {},
         100000},
        {"a cash refund leaves it",
         100000,
         {paid(PayMethod::Cash, 60000), paid(PayMethod::Cash, -20000)},
         {},
         140000},
        {"payouts leave it",
         100000,
         {paid(PayMethod::Cash, 60000)},
         {{1, {}, 35000, QStringLiteral("세탁물 대금"), 1},
          {2, {}, 5000, QStringLiteral("생수"), 1}},
         120000},
        {"more out than in: the drawer should be short of its float",
         10000,
         {},
         {{1, {}, 25000, QStringLiteral("가스 요금"), 2}},
         -15000},
    };
    for (const Case& c : cases) {
        const DrawerExpectation e = expectDrawer(c.openingFloat, c.payments, c.payouts);
        EXPECT_EQ(e.expected(), c.expected) << c.what;
        EXPECT_EQ(e.openingFloat + e.cashIn - e.cashRefunds - e.payouts, c.expected) << c.what;
    }
}

TEST(Drawer, CountsByDenominationOrTakesATypedTotal) {
    DrawerCount count;
    // Counts run from the largest denomination down. 2×50000 + 5×10000 + 3×5000 + 7×1000 + 9×500 +
    // 4×100 gives the six terms on the next line, so index 4 is the 500 won coin.
    count.pieces = {2, 5, 3, 7, 9, 4};  // 50,000 ... 100
    EXPECT_EQ(count.total(), 100000 + 50000 + 15000 + 7000 + 4500 + 400);
    EXPECT_TRUE(count.problem().isEmpty());
    // Once a typed total is set, the pieces are ignored.
    count.typedTotal = 123400;  // a typed total stands for itself
    EXPECT_EQ(count.total(), 123400);
    // A negative typed total is reported by `problem()`. `total()` is not checked here.
    count.typedTotal = -1;
    EXPECT_FALSE(count.problem().isEmpty());
    DrawerCount negative;
    // A negative count at index 4 must be reported with its denomination's label.
    negative.pieces[4] = -1;
    EXPECT_TRUE(negative.problem().contains(QStringLiteral("500원")));
}

TEST(Drawer, DifferenceAlertsOnlyAboveTheLimitEitherWay) {
    struct Case {
        qint64 difference, limit;
        bool alerts;
        const char* text;
    };
    // An alert needs a difference strictly beyond the limit in either direction: -10000 at limit
    // 10000 stays quiet, while -10100 alerts. A limit of 0 alerts on any nonzero difference. A
    // shortfall reads as 부족, a surplus as 초과, and zero as 차액 없음, all grouped by thousands.
    const Case cases[] = {
        {0, 10000, false, "차액 없음"},         {-10000, 10000, false, "부족 10,000원"},
        {-10100, 10000, true, "부족 10,100원"}, {10001, 10000, true, "초과 10,001원"},
        {100, 0, true, "초과 100원"},           {0, 0, false, "차액 없음"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(drawerDifferenceAlerts(c.difference, c.limit), c.alerts) << c.difference;
        EXPECT_EQ(differenceText(c.difference), QString::fromUtf8(c.text));
    }
}

TEST(Drawer, APayoutNeedsAnAmountAndAReason) {
    // An empty string from `payoutProblem` means the payout is acceptable. Zero, negative amounts
    // and a blank reason each yield a message.
    EXPECT_TRUE(payoutProblem(30000, QStringLiteral("세탁")).isEmpty());
    EXPECT_FALSE(payoutProblem(0, QStringLiteral("세탁")).isEmpty());
    EXPECT_FALSE(payoutProblem(-5, QStringLiteral("세탁")).isEmpty());
    EXPECT_FALSE(payoutProblem(30000, QStringLiteral("  ")).isEmpty());
}

TEST(WonText, ReadsWholeWonOnlyAndGroupsThousands) {
    struct Case {
        const char* text;
        bool negativeAllowed;
        std::optional<qint64> value;
    };
    // Accepted input may have surrounding spaces, a trailing 원, and commas only in complete groups
    // of three after a leading group of one to three digits. A minus sign is accepted only when
    // `negativeAllowed` is set. The 16-digit value is refused even though it fits in `qint64`, so
    // the parser enforces a smaller bound.
    const Case cases[] = {
        {"55000", false, 55000},
        {" 55,000 ", false, 55000},
        {"55,000원", false, 55000},
        {"1,234,567", false, 1234567},
        {"0", false, 0},
        {"-30,000", true, -30000},
        {"-30,000", false, {}},
        {"10.5", false, {}},
        {"1,00", false, {}},
        {",100", false, {}},
        {"1000,000", false, {}},
        {"12a", false, {}},
        {"", false, {}},
        {"-", true, {}},
        {"1234567890123456", false, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parseWon(QString::fromUtf8(c.text), c.negativeAllowed), c.value) << c.text;
    EXPECT_EQ(wonText(0), QStringLiteral("0"));
    EXPECT_EQ(wonText(999), QStringLiteral("999"));
    EXPECT_EQ(wonText(1000), QStringLiteral("1,000"));
    EXPECT_EQ(wonText(-1234567), QStringLiteral("-1,234,567"));
    // The most negative `qint64` must still come out fully grouped, even though its magnitude has
    // no positive `qint64` counterpart.
    EXPECT_EQ(wonText(std::numeric_limits<qint64>::min()),
              QStringLiteral("-9,223,372,036,854,775,808"));
}

TEST(CashReceipt, AsksWhenAStaysCashReachesTheSumAndListsPaymentsWithoutANumber) {
    struct Case {
        qint64 before, amount;
        bool asks;
    };
    // Traced through the table, the prompt comes when a positive amount brings the stay's cash to
    // at least 100000. 60000 + 40000 asks and 60000 + 39999 does not. A stay already at 150000
    // asks again for each further payment, while refunds and zero never ask.
    const Case cases[] = {{0, 99999, false},     {0, 100000, true},    {60000, 40000, true},
                          {60000, 39999, false}, {150000, 1000, true}, {150000, -1000, false},
                          {0, 0, false}};
    for (const Case& c : cases)
        EXPECT_EQ(needsCashReceipt(c.before, c.amount), c.asks) << c.before << " + " << c.amount;

    // Room 101 is listed out of time order. Its 60000 at 14:10 comes first, so the 50000 at 14:30
    // is the one that reaches 110000.
    const std::vector<Payment> payments{
        // 101: 60,000 then 50,000 in cash; the second reaches the sum without a number.
        paid(PayMethod::Cash, 50000, 30, "101"),
        paid(PayMethod::Cash, 60000, 10, "101"),
        // 102: a card payment does not count; its cash stays under the sum.
        paid(PayMethod::Card, 200000, 0, "102"),
        paid(PayMethod::Cash, 90000, 5, "102"),
        // 103: reaches it with a number, then more cash without one.
        paid(PayMethod::Cash, 120000, 0, "103", "123456789"),
        paid(PayMethod::Cash, 10000, 20, "103"),
        // 104: a refund brings it back under before the next payment.
        paid(PayMethod::Cash, 99000, 0, "104"),
        paid(PayMethod::Cash, -50000, 1, "104"),
        paid(PayMethod::Cash, 50000, 2, "104"),
    };
    const std::vector<Payment> missing = missingCashReceipts(payments);
    // Only the 103 and 101 payments are missing. 102's card payment does not count, and 104's
    // refund drops it to 49000, so its last payment ends at 99000. The result is in payment-time
    // order: 103's at 14:20 comes before 101's at 14:30.
    ASSERT_EQ(missing.size(), 2u);
    EXPECT_EQ(missing[0].room, QStringLiteral("103"));
    EXPECT_EQ(missing[0].amount, 10000);
    EXPECT_EQ(missing[1].room, QStringLiteral("101"));
    EXPECT_EQ(missing[1].amount, 50000);
}

}  // namespace
