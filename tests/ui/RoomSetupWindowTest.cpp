/*
 * Tests the room setup window. The fixture copies a fresh database, writes room names 101 and 102
 * for slots 1 and 2 plus a key code and two fees for slot 1 into the INI store, then starts the
 * board. open() queries one room's history newest first and builds the window at a chosen sign-in
 * grade. The window's sign-in callback is counted and forwarded to a handler each test may set.
 * The tests cover the coloured history grid, a slot without a number, and what each grade opens
 * (nothing, fees, or everything). They also cover digit-only boxes, centred digits, refused
 * numbers and keys, saving, unsaved-change questions, reset, and a sign-in through the password
 * window.
 */
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <memory>

#include "admin/PasswordWindow.h"
#include "admin/RoomSetupWindow.h"
#include "board/RoomSetupRules.h"
#include "auth/PasswordRules.h"
#include "store/Database.h"
#include "store/IniStore.h"
#include "store/Query.h"
#include "store/RoomRecords.h"
#include "support/Fakes.h"
#include "support/StoreHelpers.h"

namespace {

// Rooms 101 (slot 1, key number 5, fees 30000 and 50000) and 102 (slot 2)
// on the board, slot 3 without a number; the room setup opened for one slot
// with that room's history.
struct RoomSetup {
    RoomSetup() {
        copyFreshDatabase(f.dataDir());
        db.open();
        // Written before f.start(), so the board reads these names, the key code and the fees when
        // it starts.
        IniStore ini(f.iniPath());
        for (const auto& [n, name] : {std::pair{1, "101"}, {2, "102"}})
            ini.writeString(QStringLiteral("Name"), QStringLiteral("LName%1").arg(n),
                            QString::fromLatin1(name));
        // Slot 1's stored key code 133 shows later as key number 5, matching the 128 offset seen
        // when key 0 is saved as code 128.
        ini.writeInteger(QStringLiteral("RoomKey"), QStringLiteral("r1"), 133);
        ini.writeInteger(QStringLiteral("Money"), QStringLiteral("rd1"), 30000);
        ini.writeInteger(QStringLiteral("Money"), QStringLiteral("rs1"), 50000);
        f.start();
    }

    // n is the board slot; loginLevel is set as the session grade before the window is built, so
    // the window sees it from the start.
    RoomSetupWindow& open(int n, int loginLevel = 0) {
        const QString room = f.board.view(n).buttonCaption;
        f.session.grade = loginLevel;
        // The history query is owned by db and reused, so it is cleared first; otherwise a second
        // open() in one test would add to the previous SQL.
        Query& q = db.historyQuery();
        q.clear();
        q.addLine(QStringLiteral(
            R"(Select * From "room.DB" Where roomNum = :N1 Order By Sdate DESC, Stime DESC)"));
        q.bind(QStringLiteral("N1"), room);
        q.open();
        // Assigning the new window destroys any window from an earlier open() in the same test.
        window = std::make_unique<RoomSetupWindow>(f.board, n, room, q, [this](QWidget* opener) {
            ++signIns;
            // signIns counts every call, even when no handler is set, so a test can tell whether
            // sign-in was asked for at all.
            if (signIn) signIn(opener);
        });
        window->show();
        window->activateWindow();
        // The window must be active before the tests check focusWidget() and where focus moves.
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
        return *window;
    }

    QLineEdit* edit(const char* name) {
        return window->findChild<QLineEdit*>(QString::fromLatin1(name));
    }
    QPushButton* button(const char* name) {
        return window->findChild<QPushButton*>(QString::fromLatin1(name));
    }
    void click(const char* name) { QTest::mouseClick(button(name), Qt::LeftButton); }
    // Focus first, then clear, then real key clicks. Validators, length limits and focus moves
    // react to each key as they would for a user, which setText would bypass.
    void type(const char* box, const QString& text) {
        edit(box)->setFocus();
        edit(box)->clear();
        QTest::keyClicks(edit(box), text);
    }

    // Declared first so the board fixture exists before db and ledger, which are built from its
    // data directory, clock and dialogs.
    BoardFixture f;
    Database db{f.dataDir()};
    RoomRecords ledger{db, f.clock, f.dialogs};
    std::unique_ptr<RoomSetupWindow> window;
    std::function<void(QWidget*)> signIn;
    int signIns = 0;
};

TEST(RoomSetupWindow, ShowsTheRoomsHistoryInTheColourOfEachState) {
    RoomSetup r;
    const struct {
        const char* action;
        const char* comm;
        QColor colour;  // invalid: painted normally
    } rows[] = {
        {"숙박", "0", QColor(255, 0, 0)},
        {"숙박취소", "0", QColor(255, 0, 0)},
        {"대실전환", "0", QColor(0, 0, 255)},
        {"대실유지", "1", QColor(0, 0, 255)},
        {"청소", "1", QColor(128, 128, 128)},
        {"외출", "0", QColor(128, 0, 128)},
        {"퇴실", "1", QColor(128, 0, 128)},
        {"완료", "1", QColor(0, 128, 0)},
        {"문열림", "1", QColor()},
        {"객실교체", "0", QColor()},
    };
    // Time starts at 09:05 and steps back one minute per row, so rows added in list order come out
    // newest first, with row 0 at 09:05.
    QDateTime t(QDate(2006, 4, 1), QTime(9, 5));
    for (const auto& row : rows) {
        r.f.clock.set(t);
        t = t.addSecs(-60);  // listed newest first
        r.ledger.addHistory(QStringLiteral("101"), QString::fromUtf8(row.action),
                            QString::fromLatin1(row.comm));
    }
    // A row for room 102 checks that the grid lists only the opened room's history.
    r.ledger.addHistory(QStringLiteral("102"), QStringLiteral("청소"), QStringLiteral("0"));

    RoomSetupWindow& w = r.open(1);
    EXPECT_EQ(w.windowTitle(), QStringLiteral("101호 내역"));
    EXPECT_EQ(r.button("setupToggle")->text(), QStringLiteral("101호 룸설정"));
    EXPECT_FALSE(r.button("resetButton")->isHidden());
    EXPECT_FALSE(r.button("saveRoomButton")->isEnabled());
    EXPECT_EQ(w.designHeight(), RoomSetupWindow::kCollapsed);
    EXPECT_EQ(w.arrow(), QStringLiteral("arrow3d.bmp"));
    EXPECT_EQ(w.result().newRoomName, QString());
    EXPECT_FALSE(w.result().feesSaved);

    auto* grid = w.findChild<QTableWidget*>(QStringLiteral("historyGrid"));
    ASSERT_TRUE(grid);
    QStringList header;
    for (int c = 0; c < grid->columnCount(); ++c) header << grid->horizontalHeaderItem(c)->text();
    EXPECT_EQ(header, (QStringList{"순번", "방번호", "상태", "날짜", "시간", "입력"}));
    ASSERT_EQ(grid->rowCount(), int(std::size(rows)));
    QStringList first;
    for (int c = 0; c < 6; ++c) first << grid->item(0, c)->text();
    EXPECT_EQ(first, (QStringList{"1", "101호", "숙박", "2006-04-01", "09:05", "지정"}));
    // Row 3 was added with comm "1" and shows 신호, while row 0 with "0" shows 지정.
    EXPECT_EQ(grid->item(3, 5)->text(), QStringLiteral("신호"));
    EXPECT_EQ(grid->item(9, 0)->text(), QStringLiteral("10"));
    for (int i = 0; i < int(std::size(rows)); ++i) {
        SCOPED_TRACE(rows[i].action);
        for (int c = 0; c < 6; ++c) {
            const QVariant fg = grid->item(i, c)->data(Qt::ForegroundRole);
            // An unset foreground compares as an invalid QColor, matching the rows expected to be
            // painted normally.
            EXPECT_EQ(fg.isValid() ? fg.value<QBrush>().color() : QColor(), rows[i].colour);
        }
        // Column 0, the running number from 1 to 10, cannot be selected, while the room column
        // can.
        EXPECT_FALSE(grid->item(i, 0)->flags() & Qt::ItemIsSelectable);
        EXPECT_TRUE(grid->item(i, 1)->flags() & Qt::ItemIsSelectable);
    }
}

TEST(RoomSetupWindow, SlotWithoutANumberOpensEmpty) {
    RoomSetup r;
    // Slot 3 has no name written in the INI store; it is opened at grade 3, so the toggle below
    // opens fully without asking.
    RoomSetupWindow& w = r.open(3, 3);
    EXPECT_EQ(w.windowTitle(), QStringLiteral("새 객실 설정"));
    EXPECT_EQ(r.button("setupToggle")->text(), QStringLiteral("룸설정"));
    EXPECT_TRUE(r.button("resetButton")->isHidden());
    auto* grid = w.findChild<QTableWidget*>(QStringLiteral("historyGrid"));
    // Even without any history, the grid keeps one row, with the room cell absent or empty.
    EXPECT_EQ(grid->rowCount(), 1);  // the header and one empty row
    EXPECT_TRUE(grid->item(0, 1) == nullptr || grid->item(0, 1)->text().isEmpty());

    r.click("setupToggle");
    EXPECT_EQ(w.designHeight(), RoomSetupWindow::kFull);
    for (const char* box : {"roomNumberBox", "dayUseFeeBox", "overnightFeeBox", "keyNumberBox"})
        EXPECT_TRUE(r.edit(box)->text().isEmpty()) << box;
}

// Grades 1 and 3 open fees only and everything respectively, and grades 0 and 2 stay collapsed.
// With grade 0 the window asks once. A yes runs the sign-in handler, whose resulting grade decides
// the height; a no skips sign-in.
TEST(RoomSetupWindow, RoomSetupOpensByTheSignedInGrade) {
    const struct {
        int level;
        bool answer;     // to the question, when nobody is signed in
        int signedInAs;  // by the password window; -1: not opened
        int height;
    } cases[] = {
        {0, false, -1, RoomSetupWindow::kCollapsed},
        {0, true, 0, RoomSetupWindow::kCollapsed},  // declined or failed
        {0, true, 1, RoomSetupWindow::kFees},
        {0, true, 3, RoomSetupWindow::kFull},
        {0, true, 2, RoomSetupWindow::kCollapsed},
        {1, true, -1, RoomSetupWindow::kFees},
        {2, true, -1, RoomSetupWindow::kCollapsed},
        {3, true, -1, RoomSetupWindow::kFull},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.level << " " << c.signedInAs);
        RoomSetup r;
        r.f.dialogs.answers = {c.answer};
        r.signIn = [&](QWidget*) {
            // Sign-in is always asked for grade 1.
            EXPECT_EQ(r.f.session.gradeToCheck, 1);
            r.f.session.grade = c.signedInAs;
        };
        RoomSetupWindow& w = r.open(1, c.level);
        r.click("setupToggle");
        EXPECT_EQ(w.designHeight(), c.height);
        // A user who is already signed in, at any grade from 1 to 3, is not asked the question.
        EXPECT_EQ(r.f.dialogs.questions.size(), c.level == 0 ? 1 : 0);
        if (c.level == 0) {
            EXPECT_EQ(r.f.dialogs.questions[0],
                      QStringLiteral("사용자 인증을 하셔야 합니다. 하시겠습니까?"));
        }
        EXPECT_EQ(r.signIns, c.signedInAs >= 0 ? 1 : 0);
        // The checks below only make sense when some part of the setup opened.
        if (c.height == RoomSetupWindow::kCollapsed) continue;

        EXPECT_EQ(w.arrow(), QStringLiteral("arrow3u.bmp"));
        EXPECT_EQ(r.edit("dayUseFeeBox")->text(), QStringLiteral("30000"));
        EXPECT_EQ(r.edit("overnightFeeBox")->text(), QStringLiteral("50000"));
        const bool full = c.height == RoomSetupWindow::kFull;
        // At the fees height the room number and key boxes stay empty and hidden. Only the full
        // height fills them from slot 1's stored values.
        EXPECT_EQ(r.edit("roomNumberBox")->text(), full ? QStringLiteral("101") : QString());
        EXPECT_EQ(r.edit("keyNumberBox")->text(), full ? QStringLiteral("5") : QString());
        // Focus lands on the first box of the part that opened.
        EXPECT_EQ(w.focusWidget(), r.edit(full ? "roomNumberBox" : "dayUseFeeBox"));
        EXPECT_EQ(r.edit("dayUseFeeBox")->isVisibleTo(&w), true);
        EXPECT_EQ(r.edit("roomNumberBox")->isVisibleTo(&w), full);

        r.click("setupToggle");  // and closed again
        EXPECT_EQ(w.designHeight(), RoomSetupWindow::kCollapsed);
        EXPECT_EQ(w.arrow(), QStringLiteral("arrow3d.bmp"));
        EXPECT_FALSE(r.edit("dayUseFeeBox")->isVisibleTo(&w));
    }
}

// Each box drops non-digits and stops at its length. For example, 12a3-4 5 gives 12345 in the
// day-use box, the overnight box keeps six digits, and the room number and key boxes keep three.
TEST(RoomSetupWindow, BoxesTakeDigitsOnlyUpToTheirLength) {
    const struct {
        const char* box;
        const char* typed;
        const char* shown;
    } cases[] = {
        {"dayUseFeeBox", "12a3-4 5", "12345"},
        {"overnightFeeBox", "12345678", "123456"},
        {"roomNumberBox", "1x2", "12"},
        {"keyNumberBox", "9999", "999"},
    };
    RoomSetup r;
    r.open(1, 3);
    r.click("setupToggle");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.box);
        r.type(c.box, QString::fromLatin1(c.typed));
        EXPECT_EQ(r.edit(c.box)->text(), QString::fromLatin1(c.shown));
        // Backspace still removes one digit, so the filter does not block editing keys.
        QTest::keyClick(r.edit(c.box), Qt::Key_Backspace);
        EXPECT_EQ(r.edit(c.box)->text(), QString::fromLatin1(c.shown).chopped(1));
    }
}

TEST(RoomSetupWindow, NumbersSitInTheMiddleOfTheirBoxes) {
    RoomSetup r;
    r.open(1, 3);
    r.click("setupToggle");
    for (const char* box : {"dayUseFeeBox", "overnightFeeBox", "roomNumberBox", "keyNumberBox"}) {
        SCOPED_TRACE(box);
        QLineEdit* edit = r.edit(box);
        // The text is cut to each box's own length, so three-digit boxes show 100 and the fee
        // boxes show 1000.
        edit->setText(QStringLiteral("1000").left(edit->maxLength()));
        const QImage image = edit->grab().toImage();
        // The rows the digits' ink covers, inside the box's frame.
        int top = image.height();
        int bottom = -1;
        // Scans inside a margin of 3 rows and 4 columns, so the box's frame is not taken for ink;
        // dark pixels are those with grey below 96.
        for (int y = 3; y < image.height() - 3; ++y)
            for (int x = 4; x < image.width() - 4; ++x)
                if (qGray(image.pixel(x, y)) < 96) {
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
        ASSERT_GE(bottom, top) << "no digits drawn";
        // bottom is inclusive, hence the +1. For example, ink on rows 7 to 16 of a 24-row image
        // gives 12.0 against a box middle of 12.0.
        const double inkMiddle = (top + bottom + 1) / 2.0;
        const double boxMiddle = image.height() / 2.0;
        EXPECT_LE(std::abs(inkMiddle - boxMiddle), 1.5)
            << "ink rows " << top << ".." << bottom << " in " << image.height();
    }
}

TEST(RoomSetupWindow, RoomNumberOfAnotherRoomIsRefused) {
    RoomSetup r;
    RoomSetupWindow& w = r.open(1, 3);
    r.click("setupToggle");

    // The room's own number raises nothing.
    r.edit("roomNumberBox")->setFocus();
    r.edit("keyNumberBox")->setFocus();
    EXPECT_TRUE(r.f.dialogs.errors.isEmpty());

    // Three digits enable 저장 and move on to the key box, where the number
    // is checked.
    r.type("roomNumberBox", QStringLiteral("10"));
    // Two digits are not yet complete, so focus stays and nothing is checked.
    EXPECT_EQ(w.focusWidget(), r.edit("roomNumberBox"));
    // The third digit makes 102, slot 2's number: the box reports it once, empties itself, keeps
    // 저장 disabled and keeps focus.
    QTest::keyClicks(r.edit("roomNumberBox"), QStringLiteral("2"));
    EXPECT_EQ(r.f.dialogs.errors, QStringList{QStringLiteral("이미 지정된 방번호 입니다")});
    EXPECT_TRUE(r.edit("roomNumberBox")->text().isEmpty());
    EXPECT_FALSE(r.button("saveRoomButton")->isEnabled());
    EXPECT_EQ(w.focusWidget(), r.edit("roomNumberBox"));

    r.type("roomNumberBox", QStringLiteral("103"));
    EXPECT_TRUE(r.button("saveRoomButton")->isEnabled());
    EXPECT_EQ(w.focusWidget(), r.edit("keyNumberBox"));
    EXPECT_EQ(r.f.dialogs.errors.size(), 1);
}

TEST(RoomSetupWindow, RoomNumberAndKeyAreHandedToTheBoard) {
    const struct {
        const char* key;
        int code;
    } cases[] = {{"", 0}, {"0", 128}, {"1", 129}, {"127", 255}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        RoomSetup r;
        RoomSetupWindow& w = r.open(1, 3);
        r.click("setupToggle");
        r.type("roomNumberBox", QStringLiteral("205"));
        r.type("keyNumberBox", QString::fromLatin1(c.key));
        r.click("saveRoomButton");
        EXPECT_EQ(w.result().newRoomName, QStringLiteral("205"));
        EXPECT_EQ(w.result().newKeyCode, c.code);
        EXPECT_EQ(r.f.dialogs.infos.size(), 1);  // says what it saved
        EXPECT_TRUE(r.f.dialogs.infos.value(0).startsWith(QStringLiteral("방번호 205호")));
        EXPECT_TRUE(w.isVisible());
        // The saved number stays in result() after closing, and closing is not taken as a reset.
        r.click("closeButton");  // 닫기 keeps what was stored
        EXPECT_FALSE(w.isVisible());
        EXPECT_EQ(w.result().newRoomName, QStringLiteral("205"));
        EXPECT_FALSE(w.result().resetRequested);
    }
}

// 저장 refuses what the board could not use, naming the box, and takes nothing.
TEST(RoomSetupWindow, SaveRefusesWhatTheBoardCannotUse) {
    const struct {
        const char* number;
        const char* key;
        const char* error;
    } cases[] = {
        {"30", "7", "방번호: 세 자리 숫자로 입력해 주십시오 (예: 101)"},
        {"301", "128", "Key값: 0에서 127까지의 번호만 컨트롤러가 보낼 수 있습니다"},
        {"301", "999", "Key값: 0에서 127까지의 번호만 컨트롤러가 보낼 수 있습니다"},
        {"301", "5", "Key값: 5번은 이미 101호의 키입니다"},  // room 101's key
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.number) + "/" + c.key);
        RoomSetup r;
        RoomSetupWindow& w = r.open(3, 3);
        r.click("setupToggle");
        r.type("roomNumberBox", QString::fromLatin1(c.number));
        r.type("keyNumberBox", QString::fromLatin1(c.key));
        // 저장 is enabled by hand so that the save's own checks are reached even where the boxes'
        // checks would have stopped first.
        r.button("saveRoomButton")->setEnabled(true);
        r.click("saveRoomButton");
        // Key 5 is refused because slot 1's stored code 133 is key 5. A two-digit number and keys
        // above 127 are refused by name of the box.
        EXPECT_EQ(r.f.dialogs.errors.value(0), QString::fromUtf8(c.error));
        EXPECT_TRUE(w.result().newRoomName.isEmpty());
        EXPECT_TRUE(r.f.dialogs.infos.isEmpty());
    }
    // Another room's number typed past the box's own check is refused too.
    EXPECT_EQ(roomSetup::refusal(RoomSetup().f.board, 3, QStringLiteral("102"), QString()),
              QStringLiteral("방번호: 102호는 이미 있는 방입니다"));
}

// Fees or a number typed and not saved are asked about on 닫기.
TEST(RoomSetupWindow, ClosingWithUnsavedFeesAsks) {
    using U = Dialogs::Unsaved;
    // Each answer runs in a fresh fixture. Cancel keeps the window open and stores nothing,
    // Discard closes without storing, and Save stores the typed fee in the slot and closes.
    for (const U answer : {U::Cancel, U::Discard, U::Save}) {
        RoomSetup r;
        r.open(1, 1);
        r.click("setupToggle");
        // Opening the fees and closing with nothing typed does not ask.
        r.click("closeButton");  // nothing typed yet: no question
        EXPECT_TRUE(r.f.dialogs.unsavedQuestions.isEmpty());
        // The second open() replaces the closed window, which is why the new reference is used
        // from here on.
        RoomSetupWindow& again = r.open(1, 1);
        r.click("setupToggle");
        r.type("dayUseFeeBox", QStringLiteral("35000"));
        r.f.dialogs.unsavedAnswers = {answer};
        r.click("closeButton");
        EXPECT_EQ(r.f.dialogs.unsavedQuestions.size(), 1);
        EXPECT_EQ(again.isVisible(), answer == U::Cancel);
        EXPECT_EQ(again.result().feesSaved, answer == U::Save);
        EXPECT_EQ(r.f.board.slot(1).dayUseFee, answer == U::Save ? 35000 : 30000);
    }
}

TEST(RoomSetupWindow, FeesGoIntoTheSlotOnlyWhenBothAreGiven) {
    RoomSetup r;
    RoomSetupWindow& w = r.open(1, 1);
    r.click("setupToggle");
    r.type("dayUseFeeBox", QStringLiteral("25000"));
    r.edit("overnightFeeBox")->clear();
    r.click("saveFeesButton");
    // With the overnight box empty the save is refused and the slot keeps its earlier fee of
    // 30000.
    EXPECT_EQ(r.f.dialogs.errors,
              QStringList{QStringLiteral("입력을 하지않고 저장버튼을 누르셨습니다")});
    EXPECT_FALSE(w.result().feesSaved);
    EXPECT_EQ(r.f.board.slot(1).dayUseFee, 30000);

    r.type("overnightFeeBox", QStringLiteral("999999"));
    r.click("saveFeesButton");
    EXPECT_TRUE(w.result().feesSaved);
    EXPECT_EQ(r.f.board.slot(1).dayUseFee, 25000);
    EXPECT_EQ(r.f.board.slot(1).overnightFee, 999999);
    // The confirmation groups the stored fees in thousands, and the window stays open after
    // saving.
    EXPECT_EQ(r.f.dialogs.infos,
              QStringList{QStringLiteral("101호 요금을 저장했습니다: 대실 25,000원, 숙박 999,999원")});
    EXPECT_TRUE(w.isVisible());
}

TEST(RoomSetupWindow, ResetIsRequestedAndCloses) {
    RoomSetup r;
    RoomSetupWindow& w = r.open(1, 3);
    r.click("setupToggle");
    // Reset both marks the result and closes the window.
    r.click("resetButton");
    EXPECT_TRUE(w.result().resetRequested);
    EXPECT_FALSE(w.isVisible());
}

TEST(RoomSetupWindow, SupplierSignedInThroughThePasswordWindowGetsTheFullView) {
    RoomSetup r;
    RecordingLockdown lockdown;
    PasswordRules check(r.db, r.f.clock, r.f.session, lockdown);
    r.signIn = [&](QWidget* opener) {
        PasswordWindow pass(check, r.f.dialogs, opener);
        // exec() below blocks in its own event loop, so the clicks are queued to run once that
        // loop starts.
        QTimer::singleShot(0, &pass, [&pass] {
            QTest::mouseClick(pass.findChild<QPushButton*>(QStringLiteral("supplierSwitch")),
                              Qt::LeftButton);
            QTest::keyClicks(pass.findChild<QLineEdit*>(QStringLiteral("passwordBox")),
                             QStringLiteral("3333"));
            QTest::mouseClick(pass.findChild<QPushButton*>(QStringLiteral("okButton")),
                              Qt::LeftButton);
        });
        pass.exec();
    };
    RoomSetupWindow& w = r.open(1);
    r.click("setupToggle");
    // Signing in as the supplier sets grade 3, which opens the full setup.
    EXPECT_EQ(r.f.session.grade, 3);
    EXPECT_EQ(w.designHeight(), RoomSetupWindow::kFull);
    // The lockdown records each call it receives, so exactly one disarm call is expected.
    EXPECT_EQ(lockdown.calls, QStringList{QStringLiteral("disarmKeyboardFilter")});
}

}  // namespace
