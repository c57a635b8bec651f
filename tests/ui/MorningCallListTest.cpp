/*
 * Exercises the morning call list and the windows over it against a board started from an ini file
 * and a fixed clock. MorningCallList turns the board's rooms into rows and holds edits until
 * save(). MorningCallWindow shows those rows in a grid, takes values through injected pickers or
 * the typed room-and-time boxes, and stores them only on 저장. AlarmWindow and MemoWindow return an
 * optional result, where an empty optional means nothing chosen. The scripted dialogs queue
 * answers in unsavedAnswers and record unsavedQuestions and errors, so each case can check what
 * was asked. Seeded keys are written before start() so the board reads them.
 */
#include <gtest/gtest.h>

#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QLineEdit>
#include <QTest>
#include <QTimeEdit>

#include "admin/MorningCallList.h"
#include "admin/MorningCallWindow.h"
#include "store/IniStore.h"
#include "support/Fakes.h"

namespace {

// Rooms 101 (slot 1, a memo) and 305 (slot 3, a call); slot 2 has no panel.
class MorningCalls : public ::testing::Test {
protected:
    // Supplies the clock, the ini path, the board and the scripted dialogs used by every test
    // below.
    BoardFixture f;
    void SetUp() override {
        // At 2006-04-01 22:10, the 07:00 call on 04-02 lies ahead, 21:00 that day is past, and
        // 23:05 that day is still ahead.
        f.clock.set(QDateTime(QDate(2006, 4, 1), QTime(22, 10)));
        IniStore ini(f.iniPath());
        ini.writeString("Name", "LName1", "101");
        ini.writeInteger("Panel", "P1", 1);
        ini.writeString("Memo", "r1", "조용한 방");
        // Room 102 gets a name but no Panel key, which is why slot 2 yields no row.
        ini.writeString("Name", "LName2", "102");
        ini.writeString("Name", "LName3", "305");
        ini.writeInteger("Panel", "P3", 1);
        ini.writeString("Alram", "r3", "2006-04-02 07:00");
        f.start();
    }
    // A missing key reads as "?" while a key written empty reads as an empty string, so checks can
    // tell "never stored" from "cleared".
    QString stored(const char* section, const char* key) {
        return IniStore(f.iniPath()).readString(section, key, "?");
    }
};

TEST_F(MorningCalls, ListsTheRoomsWithPanels) {
    MorningCallList list(f.board);
    // Rows follow slot order, and the room text carries a " 호" suffix after the stored name.
    ASSERT_EQ(list.rows().size(), 2);
    EXPECT_EQ(list.rows()[0].room, QStringLiteral("101 호"));
    EXPECT_EQ(list.rows()[0].memo, QStringLiteral("조용한 방"));
    EXPECT_EQ(list.rows()[1].slot, 3);
    EXPECT_EQ(list.rows()[1].call, QStringLiteral("2006-04-02 07:00"));

    // A board started with nothing written to its file lists no rows.
    BoardFixture empty;
    empty.start();
    EXPECT_TRUE(MorningCallList(empty.board).rows().isEmpty());
}

// Several edits before 저장 all survive, and each reaches the file and the board.
TEST_F(MorningCalls, EveryEditStaysUntilSaved) {
    MorningCallWindow window(f.board);
    // Both pickers pop from this one queue, so its order must match the edits below: (0,1) takes
    // 06:30, (0,2) and (1,2) take the two memos, and (1,1) takes the empty string, which clears
    // 305's call.
    std::deque<std::optional<QString>> answers = {
        QStringLiteral("2006-04-02 06:30"), QStringLiteral("첫 메모"), QStringLiteral("둘째 메모"),
        QString()};  // 모닝콜 해제 for 305
    // The picker ignores its argument and hands out the next queued answer.
    const auto next = [&](const QString&) {
        auto a = answers.front();
        answers.pop_front();
        return a;
    };
    window.setPickers(next, next);
    window.editCell(0, 1);
    window.editCell(0, 2);
    window.editCell(1, 2);
    window.editCell(1, 1);
    // Column 0 consumes no answer; by this point the queue is already empty.
    window.editCell(0, 0);  // the room column edits nothing
    EXPECT_EQ(window.grid()->item(0, 1)->text(), QStringLiteral("2006-04-02 06:30"));
    EXPECT_EQ(window.grid()->item(0, 2)->text(), QStringLiteral("첫 메모"));
    EXPECT_EQ(window.grid()->item(1, 2)->text(), QStringLiteral("둘째 메모"));
    EXPECT_EQ(window.grid()->item(1, 1)->text(), QString());
    // Still "?" because edits stay in the window until 저장 writes them.
    EXPECT_EQ(stored("Alram", "r1"), QStringLiteral("?"));  // nothing stored yet

    window.findChild<QPushButton*>("saveButton")->click();
    EXPECT_EQ(window.result(), QDialog::Accepted);
    EXPECT_EQ(stored("Alram", "r1"), QStringLiteral("2006-04-02 06:30"));
    EXPECT_EQ(stored("Memo", "r1"), QStringLiteral("첫 메모"));
    EXPECT_EQ(stored("Memo", "r3"), QStringLiteral("둘째 메모"));
    // An empty value, not "?": the cleared call is written to the file as empty.
    EXPECT_EQ(stored("Alram", "r3"), QString());
    EXPECT_EQ(f.board.slot(1).morningCall, QStringLiteral("2006-04-02 06:30"));
    EXPECT_EQ(f.board.view(1).hint, QStringLiteral("첫 메모"));
    // A call later than the clock's time colours the slot magenta, and a slot without a call is
    // black.
    EXPECT_EQ(f.board.view(1).startColor, Colors::Magenta);  // later than now
    EXPECT_EQ(f.board.view(3).startColor, Colors::Black);    // none
}

// The list stores only what the clerk edited, over the room's values of that moment.
TEST(MorningCallSave, ControllerChangesWhileTheListIsOpenAreKept) {
    // Uses its own setup because it needs RoomKey and rStatus keys that the shared fixture does
    // not write.
    BoardFixture f;
    f.clock.set(QDateTime(QDate(2006, 4, 1), QTime(22, 10)));
    {
        IniStore ini(f.iniPath());
        // Slots 1 and 3 become rooms 101 and 103 with panels, and each gets a RoomKey of 128 plus
        // its slot.
        for (int n : {1, 3}) {
            ini.writeString("Name", QStringLiteral("LName%1").arg(n), QString::number(100 + n));
            ini.writeInteger("Panel", QStringLiteral("P%1").arg(n), 1);
            ini.writeInteger("RoomKey", QStringLiteral("r%1").arg(n), 128 + n);
        }
        ini.writeString("rStatus", "r3", "청 소");
        ini.writeString("Alram", "r3", "2006-04-02 07:00");
        ini.writeString("Memo", "r3", "창문 고장");
    }
    f.start();
    MorningCallList list(f.board);
    ASSERT_EQ(list.rows().size(), 2);
    // Row 0's memo edit is held in the list, and the file is left alone while the controller acts
    // next.
    ASSERT_TRUE(list.setMemo(0, QStringLiteral("새 메모")));

    f.board.onControllerBlock(QByteArray("\x83\x06", 2));  // room 103 ready: its call goes
    // writeStep pushes the board's change to the file, so the assertion confirms the controller
    // cleared r3's call before the list saves.
    f.board.writeStep();
    ASSERT_EQ(IniStore(f.iniPath()).readString("Alram", "r3", "?"), QString());

    // Only row 0 was edited, so the save must not write back the 07:00 call the list read at
    // opening, and it must keep r3's memo as found.
    ASSERT_TRUE(list.save());
    f.board.writeStep();
    IniStore ini(f.iniPath());
    EXPECT_EQ(ini.readString("Memo", "r1", "?"), QStringLiteral("새 메모"));
    EXPECT_EQ(ini.readString("Alram", "r3", "?"), QString()) << "the old call came back";
    EXPECT_EQ(ini.readString("Memo", "r3", "?"), QStringLiteral("창문 고장"));
    EXPECT_EQ(f.board.slot(3).morningCall, QString());
    // The board no longer marks slot 3 as a call still ahead.
    EXPECT_NE(f.board.view(3).startColor, Colors::Magenta);

    // A call the clerk did set again is stored, over the controller's change.
    list.setCall(1, QStringLiteral("2006-04-02 08:00"));
    // Once the clerk sets row 1's call, the save writes it even though the controller had cleared
    // it.
    ASSERT_TRUE(list.save());
    f.board.writeStep();
    EXPECT_EQ(IniStore(f.iniPath()).readString("Alram", "r3", "?"),
              QStringLiteral("2006-04-02 08:00"));
}

// 닫기 with edits not stored asks: 취소 stays, 버리기 drops them, 저장 stores
// them; without edits it closes at once. Esc and the close box ask the same.
TEST_F(MorningCalls, ClosingWithEditsAsksWhetherToKeepThem) {
    using U = Dialogs::Unsaved;
    // Each case names the queued answer, whether the window ends closed, and the memo expected in
    // both the file and the board.
    const struct {
        const char* name;
        std::optional<U> answer;  // none: nothing edited
        bool closed;
        const char* memoAfter;
    } cases[] = {
        {"cancel", U::Cancel, false, "조용한 방"},
        {"discard", U::Discard, true, "조용한 방"},
        {"save", U::Save, true, "바뀐 메모"},
        {"nothing edited", std::nullopt, true, "조용한 방"},
    };
    for (const auto& c : cases) {
        // Every case runs once through the 닫기 button and once through Escape, and both paths must
        // behave the same.
        for (const char* way : {"closeButton", "escape"}) {
            SCOPED_TRACE(std::string(c.name) + " " + way);
            // A fresh board per run keeps one run's save from showing up in the next.
            BoardFixture g;
            IniStore ini(g.iniPath());
            ini.writeString("Name", "LName1", "101");
            ini.writeInteger("Panel", "P1", 1);
            ini.writeString("Memo", "r1", "조용한 방");
            g.start();
            MorningCallWindow window(g.board);
            window.show();
            // Only the memo picker matters here, because only cell (0,2) is edited.
            window.setPickers([](const QString&) { return std::nullopt; },
                              [](const QString&) { return QStringLiteral("바뀐 메모"); });
            if (c.answer) {
                window.editCell(0, 2);
                // The single queued answer is consumed by the one unsaved-edits question.
                g.dialogs.unsavedAnswers = {*c.answer};
            }
            if (std::string(way) == "escape")
                QTest::keyClick(&window, Qt::Key_Escape);
            else
                window.findChild<QPushButton*>("closeButton")->click();
            // The question is asked only when there are edits; with none, the window closes
            // without asking.
            EXPECT_EQ(g.dialogs.unsavedQuestions.size(), c.answer ? 1 : 0);
            EXPECT_EQ(window.isVisible(), !c.closed);
            EXPECT_EQ(IniStore(g.iniPath()).readString("Memo", "r1", "?"),
                      QString::fromUtf8(c.memoAfter));
            // The memo reaches the board's hint only when the answer is 저장.
            EXPECT_EQ(g.board.view(1).hint, QString::fromUtf8(c.memoAfter));
        }
    }
}

// A call set in a few keys: the room's number, Enter, the time, Enter. A time
// gone by today is tomorrow's; the line above the grid names the next call.
TEST_F(MorningCalls, CallTypedWithRoomAndTime) {
    MorningCallWindow window(f.board);
    window.show();
    // 305's 07:00 call falls on the day after the clock's date, so it reads as 내일.
    EXPECT_EQ(window.nextCallText(), QStringLiteral("다음 모닝콜: 305 호  내일 07:00"));
    auto* room = window.findChild<QLineEdit*>("roomBox");
    auto* time = window.findChild<QTimeEdit*>("timeBox");
    room->setFocus();
    QTest::keyClicks(room, "101");
    // Return in the room box moves focus to the time box rather than setting anything.
    QTest::keyClick(room, Qt::Key_Return);
    EXPECT_EQ(window.focusWidget(), time);
    time->setTime(QTime(6, 30));
    // 06:30 is earlier than 22:10, so the call goes to the next day, 2006-04-02.
    QTest::keyClick(time, Qt::Key_Return);
    EXPECT_EQ(window.grid()->item(0, 1)->text(), QStringLiteral("2006-04-02 06:30"));
    EXPECT_EQ(window.nextCallText(), QStringLiteral("다음 모닝콜: 101 호  내일 06:30"));
    // The room box empties after a successful set.
    EXPECT_TRUE(room->text().isEmpty());  // ready for the next room

    // Later today stays today; an unknown room is refused, naming it.
    room->insert(QStringLiteral("305호"));
    time->setTime(QTime(23, 5));
    // setTypedCall follows the same path as Return; 23:05 is after 22:10, so it stays on 04-01 and
    // becomes the next call shown.
    window.setTypedCall();
    EXPECT_EQ(window.grid()->item(1, 1)->text(), QStringLiteral("2006-04-01 23:05"));
    EXPECT_EQ(window.nextCallText(), QStringLiteral("다음 모닝콜: 305 호  오늘 23:05"));
    // The box was emptied by the previous set, so only 999 is typed, and the single error names
    // that room.
    QTest::keyClicks(room, "999");
    window.setTypedCall();
    EXPECT_EQ(f.dialogs.errors, QStringList{QStringLiteral("999호는 보드에 없는 방입니다")});

    window.findChild<QPushButton*>("saveButton")->click();
    EXPECT_EQ(stored("Alram", "r1"), QStringLiteral("2006-04-02 06:30"));
    EXPECT_EQ(stored("Alram", "r3"), QStringLiteral("2006-04-01 23:05"));
}

TEST_F(MorningCalls, MemoTheFileCannotHoldIsRefused) {
    MorningCallList list(f.board);
    // A memo with a line break or an emoji is refused with one error each, the row keeps its old
    // memo, and an empty memo is accepted.
    EXPECT_FALSE(list.setMemo(0, QStringLiteral("두 줄\n메모")));
    EXPECT_FALSE(list.setMemo(0, QStringLiteral("웃음 😀")));
    EXPECT_EQ(f.dialogs.errors.size(), 2);
    EXPECT_EQ(list.rows()[0].memo, QStringLiteral("조용한 방"));
    EXPECT_TRUE(list.setMemo(0, QString()));
}

TEST(AlarmTimeText, ReadsAndWritesTheCallsForm) {
    const QDate today(2006, 4, 1);
    const AlarmTime stored = AlarmTime::fromText(QStringLiteral("2003-01-14 07:05"), today);
    EXPECT_EQ(stored.date, QDate(2003, 1, 14));
    EXPECT_EQ(stored.hour, 7);
    EXPECT_EQ(stored.minute, 5);
    EXPECT_EQ(stored.text(), QStringLiteral("2003-01-14 07:05"));
    // Each unreadable text, whether a bad month, a bad hour or plain junk, falls back to the given
    // day at 00:00.
    for (const char* unreadable : {"", "2003-13-14 07:05", "2003-01-14 25:00", "garbage"}) {
        const AlarmTime t = AlarmTime::fromText(QString::fromLatin1(unreadable), today);
        EXPECT_EQ(t.text(), QStringLiteral("2006-04-01 00:00")) << unreadable;
    }
    // isPast works to the minute: at 07:05:40, 07:04 is past but 07:05 is not.
    const QDateTime now(today, QTime(7, 5, 40));
    EXPECT_TRUE((AlarmTime{today, 7, 4}).isPast(now));
    EXPECT_FALSE((AlarmTime{today, 7, 5}).isPast(now));  // this very minute still rings
}

TEST_F(MorningCalls, AlarmWindowRefusesATimeGoneBy) {
    // 21:00 on 04-01 is before the clock's 22:10, so 저장 is refused with one error and no result.
    AlarmWindow past(f.board, QStringLiteral("2006-04-01 21:00"));
    past.show();
    past.findChild<QPushButton*>("saveButton")->click();
    EXPECT_FALSE(past.result().has_value());
    EXPECT_EQ(f.dialogs.errors.size(), 1);
    // 23:00 lies ahead of 22:10, so the same 저장 now succeeds.
    past.findChild<QSpinBox*>("hourBox")->setValue(23);
    past.findChild<QPushButton*>("saveButton")->click();
    EXPECT_EQ(past.result(), QStringLiteral("2006-04-01 23:00"));

    AlarmWindow cleared(f.board, QStringLiteral("2006-04-02 07:00"));
    // Clearing gives a result that holds an empty string, which differs from closing, where the
    // result is empty.
    cleared.findChild<QPushButton*>("clearButton")->click();
    EXPECT_EQ(cleared.result(), QString());
    AlarmWindow closed(f.board, QStringLiteral("2006-04-02 07:00"));
    closed.findChild<QPushButton*>("closeButton")->click();
    EXPECT_FALSE(closed.result().has_value());
    // Closing without a change asks no question.
    EXPECT_TRUE(f.dialogs.unsavedQuestions.isEmpty());
}

// The time shows with two digits, takes typed numbers, and a changed time is
// asked about on 닫기 (저장 here stores it as the window's 저장 does).
TEST_F(MorningCalls, AlarmWindowShowsTwoDigitsAndAsksBeforeDroppingAChange) {
    AlarmWindow alarm(f.board, QStringLiteral("2006-04-02 07:05"));
    alarm.show();
    auto* hour = alarm.findChild<QSpinBox*>("hourBox");
    auto* minute = alarm.findChild<QSpinBox*>("minuteBox");
    // The spin boxes pad to two digits, so 7 and 5 show as 07 and 05.
    EXPECT_EQ(hour->text(), QStringLiteral("07"));
    EXPECT_EQ(minute->text(), QStringLiteral("05"));
    // Selecting first makes the typed 32 replace 05 instead of adding to it.
    minute->selectAll();
    QTest::keyClicks(minute, "32");
    EXPECT_EQ(minute->value(), 32);
    // Answering 저장 to the close question makes the window return the changed time.
    f.dialogs.unsavedAnswers = {Dialogs::Unsaved::Save};
    alarm.findChild<QPushButton*>("closeButton")->click();
    EXPECT_EQ(f.dialogs.unsavedQuestions.size(), 1);
    EXPECT_EQ(alarm.result(), QStringLiteral("2006-04-02 07:32"));
}

TEST_F(MorningCalls, MemoBoxAsksBeforeDroppingATypedMemo) {
    // Runs with a new window for each answer; both answers close the window, but only 저장 yields
    // the typed memo.
    for (const auto answer : {Dialogs::Unsaved::Discard, Dialogs::Unsaved::Save}) {
        MemoWindow memo(f.board, QStringLiteral("조용한 방"));
        memo.show();
        auto* box = memo.findChild<QLineEdit*>("memoBox");
        box->setText(QStringLiteral("수건 두 장 더"));
        f.dialogs.unsavedAnswers = {answer};
        memo.findChild<QPushButton*>("closeButton")->click();
        EXPECT_FALSE(memo.isVisible());
        if (answer == Dialogs::Unsaved::Save)
            EXPECT_EQ(memo.result(), QStringLiteral("수건 두 장 더"));
        else
            EXPECT_FALSE(memo.result().has_value());
    }
}

}  // namespace
