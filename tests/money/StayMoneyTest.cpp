/*
 * Covers the money side of a stay. It checks how a stay's price splits into per-method paid
 * columns and an open 미수 amount, how stays add up into one summary, and how typed amounts and new
 * payments are checked. It also checks the SQLite payment store. The `kSince` marker ties these
 * together: a stay that starts before it and has no payments reads as paid in cash. The `pay`
 * helper places every payment on room 101's stay starting 202612121000 and leaves `paidAt` unset.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QTemporaryDir>

#include "money/StayMoney.h"
#include "store/Database.h"
#include "store/PaymentStore.h"

namespace {

Payment pay(PayMethod method, qint64 amount, const QString& reason = {}) {
    Payment p;
    p.room = QStringLiteral("101");
    p.stayStart = QStringLiteral("202612121000");
    p.method = method;
    p.amount = amount;
    p.reason = reason;
    return p;
}

// One table row per stay: its start, its price and its payments, with the expected columns and the
// expected open amount.
struct ColumnsCase {
    const char* what;
    const char* start;  // the stay's start
    qint64 price;
    std::vector<Payment> payments;
    std::array<qint64, 5> paid;  // 현금 카드 계좌이체 앱결제 기타
    qint64 open;
};

// The payments were recorded from 2026-12-01 09:00.
const QString kSince = QStringLiteral("202612010900");

// `payDefaultReason()` marks a payment whose column absorbs whatever the other payments leave of
// the price.
TEST(StayMoney, EachStaysColumnsFollowItsPaymentsAndAddUpToItsPrice) {
    const QString def = payDefaultReason();
    // 202612010859 is one minute before `kSince`, so the unpaid row reads as cash. Any payment on
    // an old row overrides this. A refund comes off its own method's column. Paying over the price
    // gives a negative 미수.
    const ColumnsCase cases[] = {
        {"unpaid new stay is all 미수", "202612121000", 30000, {}, {0, 0, 0, 0, 0}, 30000},
        {"a row older than payments reads as 현금", "202612010859", 30000, {}, {30000, 0, 0, 0, 0},
         0},
        {"an old row with a payment goes by its payment", "202611301000", 30000,
         {pay(PayMethod::Card, 30000)}, {0, 30000, 0, 0, 0}, 0},
        {"split between cash and card", "202612121000", 50000,
         {pay(PayMethod::Cash, 20000), pay(PayMethod::Card, 30000)}, {20000, 30000, 0, 0, 0}, 0},
        {"deposit then the rest leaves 미수 until paid", "202612121000", 60000,
         {pay(PayMethod::Transfer, 10000)}, {0, 0, 10000, 0, 0}, 50000},
        {"app prepayment and overtime in cash at check-out", "202612121000", 45000,
         {pay(PayMethod::App, 40000), pay(PayMethod::Cash, 5000)}, {5000, 0, 0, 40000, 0}, 0},
        {"a refund comes off its method and opens 미수", "202612121000", 40000,
         {pay(PayMethod::Card, 40000), pay(PayMethod::Card, -10000, QStringLiteral("불만"))},
         {0, 30000, 0, 0, 0}, 10000},
        {"paid more than the price: negative 미수", "202612121000", 30000,
         {pay(PayMethod::Cash, 35000)}, {35000, 0, 0, 0, 0}, -5000},
        {"PayDefault covers the price even after it rose", "202612121000", 60000,
         {pay(PayMethod::Card, 30000, def)}, {0, 60000, 0, 0, 0}, 0},
        {"PayDefault covers what the other payments leave", "202612121000", 60000,
         {pay(PayMethod::Card, 30000, def), pay(PayMethod::Cash, 10000)}, {10000, 50000, 0, 0, 0},
         0},
        {"a stay moved within 15 minutes costs nothing", "202612121000", 0, {}, {0, 0, 0, 0, 0},
         0},
    };
    for (const ColumnsCase& c : cases) {
        const PricedStay stay{QStringLiteral("101"), QString::fromLatin1(c.start), c.price};
        const MethodColumns m = money::stayColumns(stay, c.payments, kSince);
        EXPECT_EQ(m.paid, c.paid) << c.what;
        EXPECT_EQ(m.open, c.open) << c.what;
        EXPECT_EQ(m.total, c.price) << c.what;
        // Every case must satisfy paid columns + open = total = price.
        EXPECT_EQ(m.paidSum() + m.open, m.total) << c.what;
        EXPECT_EQ(money::openAmount(stay, c.payments, kSince), c.open) << c.what;
    }
}

TEST(StayMoney, TheSummaryOfStaysAddsTheirRows) {
    PaymentBook book;
    Payment a = pay(PayMethod::Card, 30000);
    Payment b = pay(PayMethod::Cash, 20000);
    b.room = QStringLiteral("102");
    book.add(a);
    book.add(b);
    // The expected totals: 101 card 30000; 102 cash 20000 with 30000 open; 103 starts before
    // `kSince`, so 25000 cash. That gives cash 45000 and a total of 105000.
    const std::vector<PricedStay> stays{
        {QStringLiteral("101"), QStringLiteral("202612121000"), 30000},
        {QStringLiteral("102"), QStringLiteral("202612121000"), 50000},  // 30,000 미수
        {QStringLiteral("103"), QStringLiteral("202611011000"), 25000},  // before: 현금
    };
    const MethodColumns sum = money::summarize(stays, book, kSince);
    EXPECT_EQ(sum.paidBy(PayMethod::Cash), 45000);
    EXPECT_EQ(sum.paidBy(PayMethod::Card), 30000);
    EXPECT_EQ(sum.open, 30000);
    EXPECT_EQ(sum.total, 105000);
    EXPECT_EQ(sum.paidSum() + sum.open, sum.total);
}

TEST(StayMoney, TypedAmountsAreWholeWonOrAClearError) {
    struct Case {
        const char* typed;
        std::optional<qint64> amount;
    } cases[] = {
        {"30000", 30000},  {"30,000", 30000}, {" 1,250,000원 ", 1250000}, {"-5000", -5000},
        {"30000.5", {}},   {"3만", {}},        {"1,2000", {}},              {"", {}},
        {"-", {}},         {"1e5", {}},       {"999999999999", {}},
    };
    for (const Case& c : cases) {
        const money::AmountInput in = money::parseAmount(QString::fromUtf8(c.typed));
        EXPECT_EQ(in.amount, c.amount) << c.typed;
        EXPECT_EQ(in.error.isEmpty(), c.amount.has_value()) << c.typed;
    }
}

TEST(StayMoney, ARefundNeedsAReasonAndNoMoreThanWasPaid) {
    // Refunds are capped by everything paid on the stay, not by the refunded method. 30000 by card
    // plus 10000 in cash allows a -40000 card refund but not -40001.
    const std::vector<Payment> paid{pay(PayMethod::Card, 30000), pay(PayMethod::Cash, 10000)};
    EXPECT_TRUE(money::checkNewPayment(paid, PayMethod::Cash, 5000, {}).isEmpty());
    EXPECT_TRUE(money::checkNewPayment(paid, PayMethod::Card, -40000, QStringLiteral("취소"))
                    .isEmpty());
    EXPECT_FALSE(money::checkNewPayment(paid, PayMethod::Card, -40001, QStringLiteral("취소"))
                     .isEmpty());
    // A refund needs a reason that is not blank. A stay with nothing paid allows no refund, and
    // zero is never accepted. A positive payment needs no reason.
    EXPECT_FALSE(money::checkNewPayment(paid, PayMethod::Card, -1000, QStringLiteral(" "))
                     .isEmpty());
    EXPECT_FALSE(money::checkNewPayment({}, PayMethod::Cash, -1000, QStringLiteral("x")).isEmpty());
    EXPECT_FALSE(money::checkNewPayment(paid, PayMethod::Cash, 0, {}).isEmpty());
}

TEST(PaymentStore, KeepsPaymentsByStayAndTheMomentTheyBegan) {
    // The database lives in a temporary directory, so every run starts from an empty store.
    QTemporaryDir dir;
    Database db(dir.path());
    db.open();
    sqlite3* c = db.connection();
    // The marker is set once, at the first opening, and kept.
    const QString since = payments::since(c);
    EXPECT_EQ(since.size(), 12);
    payments::install(c, QDateTime(QDate(2030, 1, 1), QTime(0, 0)));
    EXPECT_EQ(payments::since(c), since);

    Payment card = pay(PayMethod::Card, 30000);
    card.paidAt = QDateTime(QDate(2026, 12, 12), QTime(10, 5, 7));
    card.grade = 1;
    card.approval = QStringLiteral("12345678");
    Payment other = pay(PayMethod::App, 20000);
    // This payment belongs to a different stay of the same room, starting on 12-13.
    other.stayStart = QStringLiteral("202612130930");
    payments::insert(c, card);
    payments::insert(c, pay(PayMethod::Cash, -5000, QStringLiteral("잔돈")));
    payments::insert(c, other);

    const std::vector<Payment> stay =
        payments::ofStay(c, QStringLiteral("101"), QStringLiteral("202612121000"));
    // Only the two payments of the 202612121000 stay come back, in the order they were inserted.
    ASSERT_EQ(stay.size(), 2u);
    EXPECT_EQ(stay[0].method, PayMethod::Card);
    EXPECT_EQ(stay[0].amount, 30000);
    EXPECT_EQ(stay[0].paidAt, card.paidAt);
    EXPECT_EQ(stay[0].approval, QStringLiteral("12345678"));
    EXPECT_EQ(stay[1].amount, -5000);
    EXPECT_EQ(stay[1].reason, QStringLiteral("잔돈"));
    EXPECT_EQ(payments::byId(c, stay[1].id).amount, -5000);

    // The business day 2026-12-12 at 09:00 holds the first stay's payments only.
    const PaymentBook day = payments::ofStaysBetween(c, QStringLiteral("202612120900"),
                                                     QStringLiteral("202612130900"));
    EXPECT_EQ(day.size(), 2u);
    EXPECT_TRUE(day.of(QStringLiteral("101"), QStringLiteral("202612130930")).empty());

    // The method and amount are stored as the desk shows them.
    sqlite3_stmt* s = nullptr;
    // The card payment, inserted first, is read back as id 1. Its method is stored as the label 카드
    // and its amount as an SQLite integer.
    sqlite3_prepare_v2(c, "SELECT method, typeof(amount) FROM tavolen_payment WHERE id = 1", -1,
                       &s, nullptr);
    ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
    EXPECT_EQ(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 0))),
              QStringLiteral("카드"));
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(s, 1)), "integer");
    sqlite3_finalize(s);
}

}  // namespace
