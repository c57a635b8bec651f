/*
 * Tests of EnvironmentSetup and its two windows, on a BoardFixture with a fresh database copied
 * into its data directory. The setup reaches the outside through seams: backups and record wiping
 * go to a real Backup and RoomRecords, and reopenPort goes to a stub that records each port and
 * throws TavolenError while portOpens is false. Results are read back from the board's views and
 * slots, from the ini through stored(), and from table row counts. RemoveAll fills two rooms in
 * the ini before the fixture's set-up, then adds one history row and one ledger row.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>

#include "admin/EnvironmentSetup.h"
#include "admin/EnvironmentSetupWindow.h"
#include "admin/FirstRunWindow.h"
#include "comm/PortHelp.h"
#include "board/StoredRoomState.h"
#include "store/Backup.h"
#include "store/Database.h"
#include "store/IniStore.h"
#include "store/RoomRecords.h"
#include "support/Fakes.h"
#include "support/StoreHelpers.h"

namespace {

class Environment : public ::testing::Test {
protected:
    BoardFixture f;
    std::unique_ptr<Database> db;
    std::unique_ptr<RoomRecords> ledger;
    std::unique_ptr<Backup> backup;
    std::unique_ptr<EnvironmentSetup> setup;
    QStringList reopened;
    bool portOpens = true;

    // The fresh database is copied in before the board starts. Database and RoomRecords are opened
    // only after start() and are then given to the board.
    void SetUp() override {
        copyFreshDatabase(f.dataDir());
        f.start();
        db = std::make_unique<Database>(f.dataDir());
        db->open();
        ledger = std::make_unique<RoomRecords>(*db, f.clock, f.dialogs);
        f.board.setRecords(ledger.get());  // as the desk has it: rows go with the board's steps
        backup = std::make_unique<Backup>(*db, f.dataDir(), f.dialogs);
        EnvironmentSeams seams;
        // Backup::run() decides whether removeAll may go on. RefusedWhenTheBackupFails relies on
        // this.
        seams.backup = [this] { return backup->run(); };
        seams.deleteAllRecords = [this] { ledger->deleteAllRecords(); };
        // Every port asked for is recorded, including those that fail. The throw stands for a port
        // device that cannot be opened.
        seams.reopenPort = [this](const QString& port) {
            reopened << port;
            if (!portOpens) throw TavolenError(QStringLiteral("No such file or directory"));
        };
        setup = std::make_unique<EnvironmentSetup>(f.board, seams);
    }
    // The "?" default tells a missing key apart from one stored empty, as with CoName before any
    // registration.
    QString stored(const QString& section, const QString& key) {
        return IniStore(f.iniPath()).readString(section, key, QStringLiteral("?"));
    }
};

// Each case gives the typed boxes, the slot that comes back (0 is refused), the error boxes, and
// the boxes after correction. Slot = (y - 1) * 6 + x, so "3","2" gives 9 and "6","12" gives 72.
// Empty boxes become "1" and a row over 12 becomes "12" but is still refused. "00", "7" and "a"
// are left as typed.
TEST_F(Environment, PositionsAndTheirMessages) {
    const struct Case {
        const char *x, *y;
        int slot;
        QStringList errors;
        const char *xAfter, *yAfter;
    } cases[] = {
        {"1", "1", 1, {}, "1", "1"},
        {"6", "12", 72, {}, "6", "12"},
        {"3", "2", 9, {}, "3", "2"},
        {"", "", 0, {"X값을 입력해주셔야 합니다", "Y값을 입력해주셔야 합니다"}, "1", "1"},
        {"2", "13", 0, {"12이상 입력불가능"}, "2", "12"},
        {"", "13", 0, {"X값을 입력해주셔야 합니다", "12이상 입력불가능"}, "1", "12"},
        {"2", "00", 0, {"세로위치는 1에서 12까지 입력하셔야 합니다"}, "2", "00"},
        {"7", "1", 0, {"가로위치는 1에서 6까지 입력하셔야 합니다"}, "7", "1"},
        {"2", "a", 0, {"세로위치는 숫자로 입력하셔야 합니다"}, "2", "a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.x) + "," + c.y);
        // Errors are cleared so each case is compared only with its own boxes.
        f.dialogs.errors.clear();
        EnvironmentSetup::Position boxes{QString::fromLatin1(c.x), QString::fromLatin1(c.y)};
        EXPECT_EQ(setup->checkPosition(boxes), c.slot);
        EXPECT_EQ(f.dialogs.errors, c.errors);
        EXPECT_EQ(boxes.x, QString::fromLatin1(c.xAfter));
        EXPECT_EQ(boxes.y, QString::fromLatin1(c.yAfter));
    }
}

TEST_F(Environment, CreateAndRemovePanels) {
    EnvironmentSetup::Position boxes{"1", "13"};
    // The first call is refused and corrects the row box to 12. The second then creates slot (12 -
    // 1) * 6 + 1 = 67.
    EXPECT_FALSE(setup->createRoom(boxes));
    EXPECT_TRUE(setup->createRoom(boxes));  // the corrected row 12
    EXPECT_TRUE(f.board.view(67).visible);
    EXPECT_EQ(f.board.slot(67).hasPanel, 1);
    EXPECT_EQ(stored("Panel", "P67"), QStringLiteral("1"));
    EXPECT_FALSE(setup->createRoom(boxes));
    EXPECT_EQ(f.dialogs.errors.last(), QStringLiteral("이미 룸이 생성되어 있습니다"));

    EXPECT_TRUE(setup->removeRoom(boxes));
    EXPECT_FALSE(f.board.view(67).visible);
    EXPECT_EQ(stored("Panel", "P67"), QStringLiteral("0"));
    // Removing a room resets its stored name to the slot number.
    EXPECT_EQ(stored("Name", "LName67"), QStringLiteral("67"));
    EXPECT_FALSE(setup->removeRoom(boxes));
    EXPECT_EQ(f.dialogs.errors.last(), QStringLiteral("생성하지 않은 룸은 제거할수 없습니다"));

    // A room with a number goes only after its room setup has been reset.
    boxes = {"2", "1"};
    ASSERT_TRUE(setup->createRoom(boxes));
    // A room number set directly on the slot is enough to block removal.
    f.board.slot(2).roomName = QStringLiteral("102");
    EXPECT_FALSE(setup->removeRoom(boxes));
    EXPECT_EQ(f.dialogs.errors.last(),
              QStringLiteral("룸설정이 되어있는 룸은 룸설정 초기화하셔야 제거할수 있습니다"));
    EXPECT_TRUE(f.board.view(2).visible);
}

TEST_F(Environment, BusinessNameShowsAtOnceAndBadTextStoresNothing) {
    ASSERT_TRUE(setup->registerBusiness({"해오름 모텔", "김대표", "031-123-4567"}));
    EXPECT_EQ(f.board.left().businessName, QStringLiteral("해오름 모텔"));
    EXPECT_EQ(stored("Motel", "CoName"), QStringLiteral("해오름 모텔"));
    EXPECT_EQ(stored("Motel", "Topname"), QStringLiteral("김대표"));
    EXPECT_EQ(stored("Motel", "Tel"), QStringLiteral("031-123-4567"));
    EXPECT_EQ(setup->business().representative, QStringLiteral("김대표"));

    // The phone text cannot be written in CP949, so the whole registration is refused with one
    // error box, and the name, representative and board keep their old values.
    EXPECT_FALSE(setup->registerBusiness({"새 이름", "박대표", "☎ 😀"}));  // no CP949 form
    EXPECT_EQ(f.dialogs.errors.size(), 1);
    EXPECT_EQ(stored("Motel", "CoName"), QStringLiteral("해오름 모텔"));
    EXPECT_EQ(stored("Motel", "Topname"), QStringLiteral("김대표"));
    EXPECT_EQ(f.board.left().businessName, QStringLiteral("해오름 모텔"));
}

class RemoveAll : public Environment {
protected:
    // The ini is written before Environment::SetUp, so the board starts with two overnight rooms
    // that have keys, memos and morning calls, and with SleepCnt 4.
    void SetUp() override {
        {
            IniStore ini(f.iniPath());
            for (int n : {1, 2}) {
                const QString r = QStringLiteral("r%1").arg(n);
                ini.writeString("Name", QStringLiteral("LName%1").arg(n),
                                QStringLiteral("10%1").arg(n));
                ini.writeInteger("Panel", QStringLiteral("P%1").arg(n), 1);
                ini.writeString("rStatus", r, storedText(RoomState::Overnight));
                ini.writeInteger("Sleep", r, 1);
                ini.writeInteger("RoomKey", r, 128 + n);
                ini.writeString("Memo", r, "VIP");
                ini.writeString("Alram", r, "2006-04-02 07:00");
            }
            ini.writeInteger("Motel", "SleepCnt", 4);
        }
        Environment::SetUp();
        // One row each in room.DB and Cash.DB, so the emptied tables can be seen.
        ledger->addHistory("101", "숙박", "1");
        ledger->openLedgerRow("101", "200604011735", StayKind::Overnight, 30000, 50000);
    }
    // The table names contain a dot, so they are double-quoted in the query.
    int rows(const char* table) {
        return int(
            rowsOf(*db, QStringLiteral("Select * From \"%1\"").arg(QLatin1String(table))).size());
    }
};

TEST_F(RemoveAll, AsksBacksUpThenWipesEveryRoomAndBothTables) {
    // Only the first question is answered no. Later questions get the fake's default yes.
    f.dialogs.answers = {false};
    EXPECT_FALSE(setup->removeAll());
    EXPECT_TRUE(f.board.view(1).visible);
    EXPECT_EQ(rows("Cash.DB"), 1);

    ASSERT_TRUE(setup->removeAll());
    EXPECT_TRUE(f.dialogs.questions.last().contains(QStringLiteral("매출 장부")));
    // The backup copy of the database must exist before anything is wiped.
    EXPECT_TRUE(QFile::exists(backup->directory() + QStringLiteral("/motel.db")));
    EXPECT_EQ(rows("room.DB"), 0);
    EXPECT_EQ(rows("Cash.DB"), 0);
    for (int n : {1, 2, 72}) {
        SCOPED_TRACE(n);
        const QString r = QStringLiteral("r%1").arg(n);
        EXPECT_FALSE(f.board.view(n).visible);
        EXPECT_EQ(f.board.view(n).buttonCaption, QStringLiteral("호수"));
        EXPECT_EQ(f.board.view(n).labelCaption, storedText(RoomState::Finished));
        EXPECT_EQ(f.board.view(n).hint, QString());
        EXPECT_EQ(f.board.slot(n).keyCode, 0);
        EXPECT_EQ(f.board.slot(n).morningCall, QString());
        EXPECT_EQ(stored("Panel", QStringLiteral("P%1").arg(n)), QStringLiteral("0"));
        EXPECT_EQ(stored("Name", QStringLiteral("LName%1").arg(n)), QString::number(n));
        EXPECT_EQ(stored("Sleep", r), QStringLiteral("0"));
        // Each of these keys must be gone from the room's section, which stored() reads as empty.
        for (const char* section :
             {"rStatus", "RoomKey", "TimeEnd", "Time", "DoorStatus", "Alram", "Memo"})
            EXPECT_EQ(stored(section, r), QString()) << section;
        EXPECT_EQ(stored("Money", QStringLiteral("rs%1").arg(n)), QString());
    }
    EXPECT_EQ(stored("Motel", "SleepCnt"), QStringLiteral("0"));
    EXPECT_EQ(f.board.left().overnightCountText, QStringLiteral("숙박:0"));
}

TEST_F(RemoveAll, RefusedWhenTheBackupFails) {
    // A file where the backup directory should be: no copy can be made.
    writeBytes(QDir(f.dataDir()).filePath(QStringLiteral("DB/Backup")), "in the way");
    const QByteArray before = readBytes(f.iniPath());
    EXPECT_FALSE(setup->removeAll());
    EXPECT_EQ(
        f.dialogs.errors.last(),
        QStringLiteral("자료복사를 하지 못해 전체제거를 하지 않았습니다. 지워진 것은 없습니다"));
    // A refused removeAll leaves the ini byte for byte as it was.
    EXPECT_EQ(readBytes(f.iniPath()), before);
    EXPECT_EQ(rows("room.DB"), 1);
    EXPECT_EQ(rows("Cash.DB"), 1);
    EXPECT_TRUE(f.board.view(1).visible);
}

// The file's reset and the emptied tables are one step: a write that cannot finish
// leaves both as they were, and the retry writes both.
TEST_F(RemoveAll, InterruptedLeavesBothStoresWholeAndTheRetryFinishesBoth) {
    const QByteArray before = readBytes(f.iniPath());
    // A second SQLite connection takes the write lock with BEGIN IMMEDIATE, so the setup's table
    // deletes cannot commit.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(db->path().toUtf8().constData(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);

    // removeAll still succeeds. The work is left pending with a storage warning, the ini is
    // untouched, and the board already shows the reset.
    EXPECT_TRUE(setup->removeAll());
    EXPECT_TRUE(f.board.writesPending());
    EXPECT_FALSE(f.board.storageWarning().isEmpty());
    EXPECT_EQ(readBytes(f.iniPath()), before);
    EXPECT_FALSE(f.board.view(1).visible) << "the board shows the reset while it is on its way";

    // Releasing the lock alone changes nothing, and the ledger row stays until writeStep()
    // retries. That retry empties both tables and writes the ini.
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    EXPECT_EQ(rows("Cash.DB"), 1);
    f.board.writeStep();
    EXPECT_FALSE(f.board.writesPending());
    EXPECT_EQ(rows("room.DB"), 0);
    EXPECT_EQ(rows("Cash.DB"), 0);
    EXPECT_EQ(stored("Panel", "P1"), QStringLiteral("0"));
    EXPECT_EQ(stored("rStatus", "r1"), QString());
}

TEST_F(Environment, SavingAPortReopensTheLinkAtOnce) {
    // With no ComPort key the board opened COM2.
    EXPECT_EQ(setup->port(), QStringLiteral("COM2"));  // what the board opened with no key
    ASSERT_TRUE(setup->savePort(QStringLiteral("/dev/ttyUSB0")));
    EXPECT_EQ(reopened, QStringList{"/dev/ttyUSB0"});
    EXPECT_EQ(stored("Motel", "ComPort"), QStringLiteral("/dev/ttyUSB0"));

    // A port that fails to open is still stored, with an error box. LPT1 is rejected before any
    // reopen, so reopened stays at two and COM1 stays stored.
    portOpens = false;
    EXPECT_FALSE(setup->savePort(QStringLiteral("COM1")));
    EXPECT_TRUE(f.dialogs.errors.last().startsWith(QStringLiteral("COM1 포트를 열 수 없습니다")));
    EXPECT_EQ(stored("Motel", "ComPort"), QStringLiteral("COM1"));  // kept: the link keeps trying

    EXPECT_FALSE(setup->savePort(QStringLiteral("LPT1")));
    EXPECT_EQ(stored("Motel", "ComPort"), QStringLiteral("COM1"));
    EXPECT_EQ(reopened.size(), 2);
}

TEST_F(Environment, WindowShowsWhatIsStoredAndTheCorrectedBoxes) {
    ASSERT_TRUE(setup->registerBusiness({"해오름 모텔", "김대표", "031-123-4567"}));
    QTemporaryDir dev;
    // The empty temporary directory stands for a device directory with no serial ports, so the
    // choice offers only COM1 and COM2.
    EnvironmentSetupWindow window(*setup, nullptr, dev.path());
    EXPECT_EQ(window.findChild<QLineEdit*>("businessNameBox")->text(),
              QStringLiteral("해오름 모텔"));
    auto* port = window.findChild<QComboBox*>("portChoice");
    EXPECT_EQ(port->currentText(), QStringLiteral("COM2"));
    EXPECT_EQ(port->count(), 2);

    // The column box is left empty and the row is 13, which gives the two errors. The corrected
    // boxes then let the second click create slot 67.
    window.findChild<QLineEdit*>("rowBox")->setText("13");
    window.findChild<QPushButton*>("createButton")->click();
    EXPECT_EQ(f.dialogs.errors, (QStringList{"X값을 입력해주셔야 합니다", "12이상 입력불가능"}));
    EXPECT_EQ(window.findChild<QLineEdit*>("columnBox")->text(), QStringLiteral("1"));
    EXPECT_EQ(window.findChild<QLineEdit*>("rowBox")->text(), QStringLiteral("12"));
    window.findChild<QPushButton*>("createButton")->click();
    EXPECT_TRUE(f.board.view(67).visible);
}

TEST(PortChoice, ComPortsThenTheSerialDevicesPresent) {
    QTemporaryDir dev;
    // Only tty names like ttyS, ttyUSB and ttyACM and entries under serial/by-id are expected
    // back. tty0 and sda are not. The expected order lists ttyACM, then ttyS numerically (2 before
    // 10), then ttyUSB and by-id after the two COM names.
    for (const char* name : {"ttyS10", "ttyS2", "ttyUSB0", "ttyACM0", "tty0", "sda",
                             "serial/by-id/usb-FTDI_FT232R-if00-port0"})
        writeBytes(dev.filePath(QString::fromLatin1(name)), "");
    const QString root = dev.path();
    EXPECT_EQ(EnvironmentSetup::availablePorts(root),
              (QStringList{"COM1", "COM2", root + "/ttyACM0", root + "/ttyS2", root + "/ttyS10",
                           root + "/ttyUSB0", root + "/serial/by-id/usb-FTDI_FT232R-if00-port0"}));
}

// A business typed and not registered, or a port picked and not saved, is
// asked about when the window closes by 닫기; 저장 registers and saves them.
TEST_F(Environment, ClosingWithUnregisteredDetailsAsks) {
    QTemporaryDir dev;
    {
        EnvironmentSetupWindow window(*setup, nullptr, dev.path());
        window.show();
        // Nothing typed means no question: the window hides at once.
        window.closeAsked();  // nothing typed: closes at once
        EXPECT_FALSE(window.isVisible());
        EXPECT_TRUE(f.dialogs.unsavedQuestions.isEmpty());
    }
    EnvironmentSetupWindow window(*setup, nullptr, dev.path());
    window.show();
    window.findChild<QLineEdit*>("businessNameBox")->setText(QStringLiteral("새벽별 모텔"));
    window.findChild<QComboBox*>("portChoice")->setCurrentText(QStringLiteral("COM1"));
    // The first close is answered Cancel, so the window stays and nothing is stored. The second is
    // answered Save, which registers the name, saves the port and hides the window.
    f.dialogs.unsavedAnswers = {Dialogs::Unsaved::Cancel, Dialogs::Unsaved::Save};
    window.closeAsked();
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(stored("Motel", "CoName"), QStringLiteral("?"));
    window.closeAsked();
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(f.dialogs.unsavedQuestions.size(), 2);
    EXPECT_EQ(stored("Motel", "CoName"), QStringLiteral("새벽별 모텔"));
    EXPECT_EQ(stored("Motel", "ComPort"), QStringLiteral("COM1"));
    EXPECT_EQ(f.board.left().businessName, QStringLiteral("새벽별 모텔"));
}

// Beside the port's own "Error opening COM2 port": the ports that exist and
// where to choose one.
TEST(PortChoice, HelpLineNamesThePortsThatExist) {
    QTemporaryDir dev;
    // With no device found, the help text says so and points to the COM port setting. With ttyUSB0
    // present, the text names it.
    EXPECT_EQ(portHelp(QStringLiteral("COM2"), EnvironmentSetup::availablePorts(dev.path())),
              QStringLiteral("컨트롤러 포트 COM2을(를) 열 수 없습니다. 이 PC에서 찾은 직렬 포트가 "
                             "없습니다 (USB 변환기를 연결해 주십시오). 환경정보의 COM 포트 "
                             "설정에서 포트를 골라 저장하십시오"));
    writeBytes(dev.filePath(QStringLiteral("ttyUSB0")), "");
    EXPECT_TRUE(portHelp(QStringLiteral("COM2"), EnvironmentSetup::availablePorts(dev.path()))
                    .contains(QStringLiteral("이 PC의 포트: ") + dev.path() + "/ttyUSB0."));
}

// The first start's window: the ports that exist first, nothing stored
// without the supplier's password, then the name, the panels and the port at
// once, said in one line.
TEST_F(Environment, FirstRunStoresNameRoomsAndPortBehindTheSuppliersPassword) {
    // A fresh setup wants the first-run window. The only device present becomes the chosen port.
    ASSERT_TRUE(FirstRunWindow::wanted(*setup));
    QTemporaryDir dev;
    writeBytes(dev.filePath(QStringLiteral("ttyUSB0")), "");
    bool passwordRight = false;
    int asked = 0;
    // The password callback counts how often it is asked and, when it passes, raises the session
    // to grade 3, which the store step then relies on.
    FirstRunWindow window(*setup, [&] {
        ++asked;
        if (passwordRight) f.session.grade = 3;
        return passwordRight;
    }, nullptr, dev.path());
    window.show();
    auto* port = window.findChild<QComboBox*>("portChoice");
    EXPECT_EQ(port->currentText(), dev.path() + "/ttyUSB0");
    window.findChild<QLineEdit*>("businessNameBox")->setText(QStringLiteral("해오름 모텔"));
    window.findChild<QSpinBox*>("roomCountBox")->setValue(8);

    // A wrong password stores nothing: no name, and slot 1 stays hidden.
    EXPECT_FALSE(window.store());  // a wrong password: nothing stored
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(stored("Motel", "CoName"), QStringLiteral("?"));
    EXPECT_FALSE(f.board.view(1).visible);

    passwordRight = true;
    EXPECT_TRUE(window.store());
    EXPECT_EQ(stored("Motel", "CoName"), QStringLiteral("해오름 모텔"));
    EXPECT_EQ(stored("Motel", "ComPort"), dev.path() + "/ttyUSB0");
    // A room count of 8 gives panels to slots 1 to 8 only, and one info box sums up what was
    // stored.
    for (int n = 1; n <= 8; ++n) EXPECT_TRUE(f.board.view(n).visible) << n;
    EXPECT_FALSE(f.board.view(9).visible);
    EXPECT_EQ(f.dialogs.infos.size(), 1);
    EXPECT_TRUE(f.dialogs.infos.value(0).startsWith(
        QStringLiteral("저장했습니다: 상호명 해오름 모텔, 객실 자리 8개")));
    EXPECT_FALSE(window.isVisible());
    // Once stored, the setup no longer wants the first-run window.
    EXPECT_FALSE(FirstRunWindow::wanted(*setup));
}

}  // namespace
