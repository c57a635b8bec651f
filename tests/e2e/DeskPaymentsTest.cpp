// The real program under Xvfb, its controller on a pseudo-terminal: a stay the controller
// begins, paid by card and then cash from the room's popup with the mouse, checked out, and
// found with the same figures in the day's CSV of `tavolen report` and in the live view's day.
#include <QJsonArray>
#include <QJsonObject>

#include "e2e/DeskMouse.h"
#include "money/BusinessDay.h"
#include "settlement/SettlementFixture.h"
#include "store/Database.h"
#include "store/IniStore.h"
#include "support/StoreHelpers.h"
#include "web/WebLedger.h"

namespace {

class DeskPayments : public DeskMouse {
protected:
    void SetUp() override {
        DeskMouse::SetUp();
        IniStore(ini()).writeInteger(QStringLiteral("RoomKey"), QStringLiteral("r1"), 129);
    }
    void send(int key, int event) {
        const unsigned char pair[2] = {static_cast<unsigned char>(key),
                                       static_cast<unsigned char>(event)};
        ASSERT_EQ(write(master, pair, 2), 2);
    }
    QPoint label(const QRect& boardWindow) {
        return onBoard(boardWindow, QPoint(162 + 61 + 63 / 2, 29 + 6 + 24 / 2));
    }
    // Opens slot 1's popup; its frame on the screen.
    QRect openPopup(const QRect& boardWindow) {
        click(label(boardWindow));
        return window(QStringLiteral("확인"));
    }
    // The popup's payment line: the amount box and the method buttons, from its design.
    static QPoint amountBox(const QRect& popup) { return popup.topLeft() + QPoint(14 + 195, 108 + 17); }
    static QPoint methodButton(const QRect& popup, int index) {
        return popup.topLeft() + QPoint(14 + 8 + index * 102 + 48, 108 + 34 + 12);
    }
    std::vector<QStringList> payments() {
        Database db(dataDir());
        db.open();
        return rowsOf(db, QStringLiteral("SELECT method, amount FROM tavolen_payment ORDER BY id"));
    }
};

TEST_F(DeskPayments, AControllersStayPaidByCardAndCashFromThePopup) {
    startBoard();
    const QRect main = window(QStringLiteral("객실 관리 프로그램 Tavolen 1.0.0"));
    ASSERT_FALSE(main.isNull());
    // Sends the key until the board has taken it: the stay begins.
    ASSERT_TRUE(waitFor(
        [&] {
            send(129, 3);
            return waitFor([&] { return stored("rStatus") == QStringLiteral("대 실"); }, 500);
        },
        30000));
    const QString start = stored("Time").left(12);

    // 카드 for 20,000 of the 30,000: the amount typed over the open amount.
    QRect popup = openPopup(main);
    ASSERT_GE(popup.height(), 205) << "the payment line is shown for a stay";
    click(amountBox(popup));
    key(QStringLiteral("ctrl+a"));
    type(QStringLiteral("20000"));
    click(methodButton(popup, 1));
    ASSERT_TRUE(waitFor([&] { return payments().size() == 1; }));
    // 현금 for the rest, filled in: one click.
    popup = openPopup(main);
    click(methodButton(popup, 0));
    ASSERT_TRUE(waitFor([&] { return payments().size() == 2; }));
    EXPECT_EQ(payments(), (std::vector<QStringList>{{"카드", "20000"}, {"현금", "10000"}}));

    // 퇴 실: the first action of a running day-use stay, set apart from the cancellation.
    popup = openPopup(main);
    click(popup.topLeft() + QPoint(14 + 8 + 48, 48 + 16 + 12));
    ASSERT_TRUE(waitFor([&] { return stored("rStatus") == QStringLiteral("퇴 실"); }));

    // The day's CSV through the real program.
    const int hour = IniStore(ini()).readString(QStringLiteral("CashTime"), QStringLiteral("start"),
                                                QStringLiteral("0")).toInt();
    const BusinessDay day =
        BusinessDay::ofStamp(start, hour);
    const QString csv = dir.filePath(QStringLiteral("day.csv"));
    const ProcessResult r = runProcess(
        QStringLiteral(TAVOLEN_BIN_DIR "/tavolen"),
        {"--data-dir", dataDir(), "report", "day", day.date.toString(Qt::ISODate), "--out", csv});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    QFile file(csv);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll().mid(3)).split("\r\n", Qt::SkipEmptyParts);
    QStringList titles, total;
    for (const QString& line : lines) {
        if (line.startsWith(QStringLiteral("순번,"))) titles = line.split(',');
        if (line.startsWith(QStringLiteral("합계,"))) total = line.split(',');
    }
    ASSERT_EQ(titles.size(), total.size()) << lines.join('\n').toStdString();
    const auto column = [&](const char* title) {
        const qsizetype c = titles.indexOf(QString::fromUtf8(title));
        return c < 0 ? QString() : total[c];
    };
    EXPECT_EQ(column("현금"), QStringLiteral("10000"));
    EXPECT_EQ(column("카드"), QStringLiteral("20000"));
    EXPECT_EQ(column("미수"), QStringLiteral("0"));
    EXPECT_EQ(column("합계"), QStringLiteral("30000"));

    // The live view's day, read as its page reads it, now.
    const QJsonObject live = webLedger::today(dataDir(), QDateTime::currentDateTime());
    const QJsonObject money = live[QStringLiteral("money")].toObject();
    EXPECT_EQ(qint64(money[QStringLiteral("현금")].toDouble()), 10000);
    EXPECT_EQ(qint64(money[QStringLiteral("카드")].toDouble()), 20000);
    EXPECT_EQ(qint64(money[QStringLiteral("미수")].toDouble()), 0);
    EXPECT_EQ(qint64(money[QStringLiteral("합계")].toDouble()), 30000);
    EXPECT_TRUE(live[QStringLiteral("open")].toArray().isEmpty());
}

}  // namespace
