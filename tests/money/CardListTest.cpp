/*
 * Tests reading a card company's approval list from CSV and matching it against the desk's
 * payments. fixture loads files from the source tree, at builds UTC moments in December 2026, and
 * card builds card payments; deskPayments is the desk's side of cards-mismatch.csv with an entry
 * for each kind of finding. The reading tests cover columns found by title, CP949 and UTF-8 with a
 * byte-order mark, quoted fields, and refusals as CardListError with a message naming the problem;
 * the matching tests pin the order of the findings, their counts, approval-number normalisation
 * and the time window.
 */
#include <gtest/gtest.h>

#include <QFile>

#include "money/CardList.h"
#include "platform/Cp949.h"

namespace {

// An unreadable fixture records a failure but returns an empty array, so the test goes on and
// fails on what is read.
QByteArray fixture(const char* name) {
    QFile file(QStringLiteral(TAVOLEN_SOURCE_DIR "/tests/money/fixtures/") + QLatin1String(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return file.readAll();
}

// Qt::UTC keeps comparisons independent of the host's time zone.
QDateTime at(int day, int hour, int minute) {
    return QDateTime(QDate(2026, 12, day), QTime(hour, minute), Qt::UTC);
}

// stayStart is the payment moment as a 12-digit stamp, e.g. at(12, 14, 0) gives "202612121400";
// approval defaults to empty for a payment with no recorded number.
Payment card(qint64 id, const char* room, QDateTime paidAt, qint64 amount,
             const char* approval = "") {
    Payment p;
    p.id = id;
    p.room = QString::fromLatin1(room);
    p.stayStart = paidAt.toString(QStringLiteral("yyyyMMddHHmm"));
    p.method = PayMethod::Card;
    p.amount = amount;
    p.paidAt = paidAt;
    p.approval = QString::fromLatin1(approval);
    return p;
}

// The desk's side of cards-mismatch.csv: one payment or refund for every kind of finding.
std::vector<Payment> deskPayments() {
    std::vector<Payment> p{
        card(1, "301", at(12, 14, 0), 55000, "30012345"),   // matched by number
        card(2, "302", at(12, 15, 10), 40000),              // by amount, 15 minutes apart
        card(3, "303", at(12, 16, 0), 70000),               // 45 minutes from its approval
        card(4, "304", at(12, 17, 28), 60000, "30012348"),  // the list says 66,000
        card(5, "305", at(12, 21, 0), 90000, "30099999"),   // the list has no such number
        card(6, "306", at(12, 22, 0), 25000),               // the farther of two alike
        card(7, "307", at(12, 22, 10), 25000),              // the nearer: matched
        card(8, "308", at(13, 11, 5), -30000),              // the refund of 30012350
    };
    // Cash payment 9 carries 30012349, a number that is on the list; the expected findings leave
    // that line as an approval without payment, so the method rules the number out.
    Payment cash = card(9, "309", at(12, 14, 0), 100000, "30012349");
    cash.method = PayMethod::Cash;  // never met with a card approval, whatever its number
    p.push_back(cash);
    return p;
}

TEST(CardList, ReadsTheColumnsByTheirTitlesPastTitleAndTotalLines) {
    const std::vector<CardLine> lines = readCardList(fixture("cards-mismatch.csv"));
    // Eight lines remain after the title and total lines; the first data line having lineNumber 3
    // shows the numbering counts the file's lines from 1, skipped lines included.
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[0].lineNumber, 3);
    EXPECT_EQ(lines[0].at, QDateTime(QDate(2026, 12, 12), QTime(14, 1, 10), Qt::UTC));
    EXPECT_EQ(lines[0].approval, QStringLiteral("30012345"));
    EXPECT_EQ(lines[0].amount, 55000);
    EXPECT_FALSE(lines[0].cancellation);
    EXPECT_TRUE(lines[6].cancellation);
    // A cancellation's amount is kept positive and its sign carried by the flag.
    EXPECT_EQ(lines[6].amount, 55000);   // "-55,000" on a cancellation
    EXPECT_TRUE(lines[7].cancellation);  // "승인취소"
}

TEST(CardList, ReadsCp949AndTheUsualWaysOfWritingTimesAndAmounts) {
    const std::vector<CardLine> lines = readCardList(fixture("cards-cp949.csv"));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].at, at(12, 14, 1));
    EXPECT_EQ(lines[1].at, at(12, 15, 20));  // "오후 3:20"
    EXPECT_EQ(lines[1].amount, 40000);       // "40000원"
    // The same text as UTF-8 with its byte-order mark reads alike.
    const QString text = Cp949::decode(fixture("cards-cp949.csv"));
    // The decoded text is written back as UTF-8 behind the three-byte byte-order mark.
    const std::vector<CardLine> again = readCardList("\xEF\xBB\xBF" + text.toUtf8());
    ASSERT_EQ(again.size(), 2u);
    EXPECT_EQ(again[1].at, lines[1].at);
}

TEST(CardList, RefusesWhatItCannotReadAndSaysWhat) {
    struct Case {
        QByteArray bytes;
        const char* said;
    };
    // Each case must throw CardListError whose text contains the given phrase; since only a part
    // of the message is checked, its wording around that part can change. A case read without a
    // throw is recorded as a failure.
    const Case cases[] = {
        {fixture("cards-missing-columns.csv"), "열이 없습니다: 승인번호, 구분"},
        {"a,b,c\r\n1,2,3\r\n", "열이 없습니다: 승인일시, 승인번호, 금액, 구분"},
        {"", "열이 없습니다: 승인일시"},
        {"\xFF\xFE\x41\x00", "UTF-16"},
        // Neither UTF-8 nor CP949 (bytes that start no CP949 character).
        {"승인일시,승인번호,금액,구분\r\n\xFF\xFF,1,2,승인\r\n", "인코딩"},
        {"승인일시,승인번호,금액,구분\r\n2026-12-12,1,1000,승인\r\n", "2번째 줄의 승인일시"},
        {"승인일시,승인번호,금액,구분\r\n2026-02-30 10:00,1,1000,승인\r\n", "2번째 줄의 승인일시"},
        {"승인일시,승인번호,금액,구분\r\n2026-12-12 10:00,1,10.5,승인\r\n", "2번째 줄의 금액"},
        {"승인일시,승인번호,금액,구분\r\n2026-12-12 10:00,1,\"1,00\",승인\r\n", "2번째 줄의 금액"},
        {"승인일시,승인번호,금액,구분\r\n2026-12-12 10:00,1,1000,보류\r\n", "승인 또는 취소"},
    };
    for (const Case& c : cases) {
        try {
            readCardList(c.bytes);
            ADD_FAILURE() << "read: " << c.said;
        } catch (const CardListError& e) {
            EXPECT_TRUE(e.text().contains(QString::fromUtf8(c.said))) << e.what();
        }
    }
}

TEST(CardList, QuotedFieldsMayHoldCommasQuotesAndLineBreaks) {
    const QByteArray csv =
        "메모,승인일시,승인번호,금액,구분\n"
        "\"두 줄\n\"\"메모\"\", 쉼표\",2026-12-12 10:00,7,\"1,000\",승인\n"
        "x,2026-12-12 11:00,8,2000,승인";  // no line end at the end of the file
    const std::vector<CardLine> lines = readCardList(csv);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].amount, 1000);
    EXPECT_EQ(lines[1].lineNumber, 4);
    EXPECT_EQ(lines[1].approval, QStringLiteral("8"));
}

TEST(CardMatching, FindsEveryKindOfMismatchAndUsesEachPaymentOnce) {
    const CardMatching m =
        matchCardList(readCardList(fixture("cards-mismatch.csv")), deskPayments());
    using Kind = CardFinding::Kind;
    struct Expected {
        Kind kind;
        const char* approval;  // of the list's line, "" for none
        qint64 payment;        // its id, 0 for none
    };
    const Expected expected[] = {
        {Kind::AmountDiffers, "30012348", 4},
        {Kind::ApprovalWithoutPayment, "30012347", 0},
        {Kind::ApprovalWithoutPayment, "30012349", 0},
        {Kind::PaymentWithoutApproval, "", 3},
        {Kind::PaymentWithoutApproval, "", 5},
        {Kind::PaymentWithoutApproval, "", 6},
        {Kind::Cancellation, "30012345", 0},
        {Kind::Matched, "30012345", 1},
        {Kind::Matched, "30012346", 2},
        {Kind::Matched, "30012351", 7},
        {Kind::Matched, "30012350", 8},
    };
    ASSERT_EQ(m.findings.size(), std::size(expected));
    for (size_t i = 0; i < m.findings.size(); ++i) {
        const CardFinding& f = m.findings[i];
        SCOPED_TRACE(findingText(f).toStdString());
        EXPECT_EQ(f.kind, expected[i].kind);
        EXPECT_EQ(f.line ? f.line->approval : QString(), QString::fromLatin1(expected[i].approval));
        EXPECT_EQ(f.payment ? f.payment->id : 0, expected[i].payment);
    }
    // 4 matched plus 7 unmatched accounts for all 11 findings.
    EXPECT_EQ(m.matched(), 4);
    EXPECT_EQ(m.unmatched(), 7);
    EXPECT_FALSE(m.allMatched());
    EXPECT_EQ(findingText(m.findings[6]),
              QStringLiteral("기록 없는 취소: 취소 2026-12-13 10:00 승인번호 30012345 55,000원"));
    EXPECT_EQ(
        findingText(m.findings[4]),
        QStringLiteral("승인 없는 카드 결제: 305호 2026-12-12 21:00 90,000원 승인번호 30099999"));
}

TEST(CardMatching, ApprovalNumbersMatchWithoutLeadingZerosOrBlanksAndAnEmptyDayMatches) {
    CardLine line;
    line.at = at(12, 9, 0);
    line.approval = QStringLiteral("00123 456");
    line.amount = 10000;
    // Recorded a day later: the number alone decides.
    const CardMatching m = matchCardList({line}, {card(1, "101", at(13, 9, 0), 10000, "123456")});
    EXPECT_TRUE(m.allMatched());
    // Two empty sides leave nothing unmatched.
    EXPECT_TRUE(matchCardList({}, {}).allMatched());
    // Exactly 30 minutes apart still matches; a minute more does not.
    EXPECT_TRUE(matchCardList({CardLine{1, at(12, 10, 0), {}, 5000, false}},
                              {card(1, "101", at(12, 10, 30), 5000)})
                    .allMatched());
    EXPECT_FALSE(matchCardList({CardLine{1, at(12, 10, 0), {}, 5000, false}},
                               {card(1, "101", at(12, 10, 31), 5000)})
                     .allMatched());
}

}  // namespace
