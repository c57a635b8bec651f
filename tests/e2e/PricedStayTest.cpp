// The real program priced by a rate plan, its clock set by libfaketime: a stay begun on a
// special date and checked out after its check-out time, with a power cut between, leaves its
// price and overtime in the ledger.
#include <QFileInfo>

#include "e2e/RealDesk.h"
#include "store/Database.h"
#include "store/IniStore.h"
#include "support/StoreHelpers.h"

namespace {

const char* kFakeTime = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1";

class PricedStay : public RealDesk {
protected:
    void SetUp() override {
        RealDesk::SetUp();
        IniStore store(ini());
        store.writeStrings(
            {{"RoomKey", "r1", "129"}, {"Sleep", "r1", "1"}, {"CashTime", "start", "09"}});
        copyFreshDatabase(dataDir());
    }

    // The board with its clock starting at `moment` (local time).
    void startBoardAt(const char* moment) {
        QProcessEnvironment env = environment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("LD_PRELOAD"), QLatin1String(kFakeTime));
        env.insert(QStringLiteral("FAKETIME"), QStringLiteral("@") + QLatin1String(moment));
        env.insert(QStringLiteral("FAKETIME_DONT_FAKE_MONOTONIC"), QStringLiteral("1"));
        env.insert(QStringLiteral("ASAN_OPTIONS"),
                   QStringLiteral("detect_leaks=0:verify_asan_link_order=0"));
        board.setProcessEnvironment(env);
        board.setProcessChannelMode(QProcess::ForwardedChannels);
        board.start(QStringLiteral(TAVOLEN_BIN_DIR "/tavolen"),
                    {QStringLiteral("--data-dir"), dataDir(), QStringLiteral("--windowed")});
        ASSERT_TRUE(board.waitForStarted(10000));
    }

    void send(int key, int event) {
        const unsigned char pair[2] = {static_cast<unsigned char>(key),
                                       static_cast<unsigned char>(event)};
        ASSERT_EQ(write(master, pair, 2), 2);
    }

    void waitUntilListening(int event) {
        ASSERT_TRUE(waitFor(
            [&] {
                send(129, event);
                return waitFor(
                    [&] { return stored("DoorStatus") == QString::number(event == 1 ? 1 : 0); },
                    500);
            },
            30000));
    }

    std::vector<QStringList> ledger() {
        Database db(dataDir());
        db.open();
        return rowsOf(db, QStringLiteral("select IDateTime, Action, Cash from \"Cash.DB\""));
    }
};

TEST_F(PricedStay, ASpecialDateAndItsOvertimeAcrossAPowerCut) {
    if (!QFileInfo::exists(QLatin1String(kFakeTime)))
        GTEST_SKIP() << "libfaketime is not installed (Debian's faketime, scripts/install-deps)";
    writeBytes(dir.filePath("plan.csv"),
               "rooms,kind,day,price,dayuse_hours,checkout,extra_price,extra_minutes\n"
               "*,숙박,평일,40000,,12:00,10000,60\n"
               "101,숙박,2027-12-24,90000,,11:00,20000,30\n");
    QProcess import;
    import.start(QStringLiteral(TAVOLEN_BIN_DIR "/tavolen"),
                 {"--data-dir", dataDir(), "rates", "import", dir.filePath("plan.csv")});
    ASSERT_TRUE(import.waitForFinished(60000));
    ASSERT_EQ(import.exitCode(), 0) << import.readAllStandardError().toStdString();

    startBoardAt("2027-12-24 22:00:00");
    waitUntilListening(1);
    send(129, 3);  // the guest takes the key: the overnight stay begins on the special date
    ASSERT_TRUE(waitFor([&] { return stored("rStatus") == QStringLiteral("숙 박"); }));
    EXPECT_TRUE(stored("Time").startsWith(QStringLiteral("20271224")));
    auto rows = ledger();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][2], QStringLiteral("90000"));

    // A power cut; the desk comes back the next morning, 31 minutes past the 11:00 check-out.
    board.kill();
    board.waitForFinished();
    startBoardAt("2027-12-25 11:31:00");
    waitUntilListening(2);
    send(129, 4);  // the guest leaves: two started half hours of 20,000
    ASSERT_TRUE(waitFor([&] { return stored("rStatus") == QStringLiteral("퇴 실"); }));
    ASSERT_TRUE(waitFor([&] { return ledger().at(0).at(2) == QStringLiteral("130000"); }))
        << ledger().at(0).at(2).toStdString();
    send(129, 5);
    send(129, 6);
    ASSERT_TRUE(waitFor(
        [&] { return stored("rStatus") == QStringLiteral("완 료") && stored("Time").isEmpty(); }));
    rows = ledger();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][1], QStringLiteral("숙박"));
    EXPECT_EQ(rows[0][2], QStringLiteral("130000"));
}

}  // namespace
