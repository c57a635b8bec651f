#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "settlement/SettlementFixture.h"
#include "store/CardImportStore.h"
#include "store/Database.h"
#include "store/IniStore.h"
#include "store/PaymentStore.h"

namespace {

const QString kTavolen = QStringLiteral(TAVOLEN_BIN_DIR "/tavolen");
const QString kFixtures = QStringLiteral(TAVOLEN_SOURCE_DIR "/tests/money/fixtures/");

Payment paid(const char* room, const char* at, qint64 amount, const char* approval = "",
             PayMethod method = PayMethod::Card) {
    Payment p;
    p.room = QString::fromLatin1(room);
    p.paidAt = QDateTime::fromString(QString::fromLatin1(at), QStringLiteral("yyyyMMddHHmm"));
    p.stayStart = QString::fromLatin1(at);
    p.method = method;
    p.amount = amount;
    p.approval = QString::fromLatin1(approval);
    return p;
}

// A desk's data directory with its database, the day cut at 09:00, and these payments.
struct CardsDesk {
    QTemporaryDir dir;
    Database db{dir.path()};

    explicit CardsDesk(const std::vector<Payment>& payments) {
        IniStore ini(dir.filePath("TavolenConfig.ini"));
        ini.writeString("CashTime", "start", "09");
        db.open();
        cardImports::install(db.connection());
        for (const Payment& p : payments) payments::insert(db.connection(), p);
    }
    ProcessResult import(const QString& file) {
        return runProcess(kTavolen, {"--data-dir", dir.path(), "cards", "import", file});
    }
    int imports() {
        return int(rowsOf(db, QStringLiteral("SELECT id FROM tavolen_card_import")).size());
    }
};

// The desk's side of cards-mismatch.csv (see CardListTest): every kind of mismatch.
std::vector<Payment> mismatchedDesk() {
    return {
        paid("301", "202612121400", 55000, "30012345"),
        paid("302", "202612121510", 40000),
        paid("303", "202612121600", 70000),
        paid("304", "202612121728", 60000, "30012348"),
        paid("305", "202612122100", 90000, "30099999"),
        paid("306", "202612122200", 25000),
        paid("307", "202612122210", 25000),
        paid("308", "202612131105", -30000),
        paid("309", "202612121400", 100000, "", PayMethod::Cash),
        // Outside the business days the list covers (12-12 09:00 to 12-14 09:00): not its
        // business.
        paid("310", "202612120830", 33000),
        paid("311", "202612140910", 44000),
    };
}

TEST(CardsCommand, PrintsEveryMismatchKeepsTheResultAndExitsOne) {
    CardsDesk desk(mismatchedDesk());
    const ProcessResult r = desk.import(kFixtures + "cards-mismatch.csv");
    EXPECT_EQ(r.exitCode, 1) << r.err.toStdString();
    const QStringList expected = {
        "기간 2026-12-12 09:00 ~ 2026-12-14 09:00",
        "금액 다름: 2026-12-12 17:30 승인번호 30012348 66,000원 / 데스크 304호 2026-12-12 17:28 "
        "60,000원 승인번호 30012348",
        "결제 없는 승인: 2026-12-12 16:45 승인번호 30012347 70,000원",
        "결제 없는 승인: 2026-12-12 20:00 승인번호 30012349 80,000원",
        "승인 없는 카드 결제: 303호 2026-12-12 16:00 70,000원",
        "승인 없는 카드 결제: 305호 2026-12-12 21:00 90,000원 승인번호 30099999",
        "승인 없는 카드 결제: 306호 2026-12-12 22:00 25,000원",
        "기록 없는 취소: 취소 2026-12-13 10:00 승인번호 30012345 55,000원",
        "일치 4건, 불일치 7건",
    };
    for (const QString& line : expected)
        EXPECT_TRUE(r.out.contains(line)) << line.toStdString() << "\n" << r.out.toStdString();
    EXPECT_FALSE(r.out.contains("310호") || r.out.contains("311호")) << r.out.toStdString();

    const std::optional<cardImports::Stored> last = cardImports::last(desk.db.connection());
    ASSERT_TRUE(last);
    EXPECT_EQ(last->lines, 8);
    EXPECT_EQ(last->matched, 4);
    EXPECT_EQ(last->unmatched, 7);
    EXPECT_EQ(last->findings.size(), 7);
    EXPECT_EQ(last->period, QStringLiteral("2026-12-12 09:00 ~ 2026-12-14 09:00"));
    EXPECT_TRUE(last->summary().endsWith(QStringLiteral("일치 4건, 불일치 7건")));
}

TEST(CardsCommand, ACp949ListThatMatchesExitsZero) {
    CardsDesk desk(
        {paid("301", "202612121400", 55000, "30012345"), paid("302", "202612121510", 40000)});
    const ProcessResult r = desk.import(kFixtures + "cards-cp949.csv");
    EXPECT_EQ(r.exitCode, 0) << r.out.toStdString() << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("일치 2건, 불일치 0건")) << r.out.toStdString();
    EXPECT_EQ(desk.imports(), 1);
}

TEST(CardsCommand, AnUnreadableListExitsTwoNamingWhatIsMissingAndKeepsNothing) {
    CardsDesk desk(mismatchedDesk());
    const auto files = [&] {
        return readBytes(desk.dir.filePath("DB/motel.db")) +
               readBytes(desk.dir.filePath("DB/motel.db-wal"));
    };
    const QByteArray before = files();
    const struct {
        QString file;
        const char* says;
    } cases[] = {
        {kFixtures + "cards-missing-columns.csv", "열이 없습니다: 승인번호, 구분"},
        {desk.dir.filePath("no-such.csv"), "카드 내역 파일을 읽을 수 없습니다"},
        {desk.dir.path(), "카드 내역 파일을 읽을 수 없습니다"},
    };
    for (const auto& c : cases) {
        const ProcessResult r = desk.import(c.file);
        EXPECT_EQ(r.exitCode, 2) << c.says;
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.says))) << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
    }
    EXPECT_EQ(desk.imports(), 0);
    EXPECT_EQ(files(), before);

    const ProcessResult usage =
        runProcess(kTavolen, {"--data-dir", desk.dir.path(), "cards", "export", "x.csv"});
    EXPECT_EQ(usage.exitCode, 2);
}

}  // namespace
