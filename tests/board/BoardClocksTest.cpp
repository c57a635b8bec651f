/*
 * Drives the board's minute and second ticks on the fake clock to check the room clocks: elapsed
 * time and its colour, the check-out display, morning calls ringing or shown as missed at start,
 * clocks rebuilt from the stored room state, and the date and time line. The Clocks fixture starts
 * the board, and pass moves the clock one minute and ticks, so an elapsed count follows the number
 * of ticks. Tests that need stored state write the INI file before f.start(), since that is when
 * it is read.
 */
#include <gtest/gtest.h>

#include "board/StayTime.h"
#include "board/StoredRoomState.h"
#include "store/IniStore.h"
#include "support/Fakes.h"

namespace {

class Clocks : public ::testing::Test {
protected:
    BoardFixture f;
    void SetUp() override { f.start(); }
    // Ticks without moving the clock.
    void tick(int times = 1) {
        for (int i = 0; i < times; ++i) f.board.onMinuteTick();
    }
    // Minutes of the clock pass, each with its tick.
    void pass(int minutes) {
        for (int i = 0; i < minutes; ++i) {
            f.clock.advanceMinutes(1);
            tick();
        }
    }
};

// Started at 09:05: after 180 minutes the text reads 3:00 and is still white; the 181st minute
// turns it lime, so only counts over 180 change colour.
TEST_F(Clocks, ElapsedTimeTurnsLimeAfter180Minutes) {
    f.board.clockHour = 9;
    f.board.clockMinute = 5;
    f.board.startClock(3);
    EXPECT_EQ(f.board.view(3).startText, QStringLiteral("09:05"));
    EXPECT_EQ(f.board.view(3).elapsedText, QStringLiteral("0:00"));
    pass(180);
    EXPECT_EQ(f.board.view(3).elapsedText, QStringLiteral("3:00"));
    EXPECT_EQ(f.board.view(3).elapsedFontColor, Colors::White);
    pass(1);
    EXPECT_EQ(f.board.view(3).elapsedText, QStringLiteral("3:01"));
    EXPECT_EQ(f.board.view(3).elapsedFontColor, Colors::Lime);
}

TEST_F(Clocks, CheckOutHidesTheCountUntilTheStayGoesOn) {
    f.board.clockHour = 10;
    f.board.clockMinute = 0;
    f.board.startClock(1);
    pass(30);
    f.board.clockHour = 10;
    f.board.clockMinute = 30;
    // After 30 minutes the check-out time 10:30 takes the elapsed field; the 10 later minutes
    // still count, so showing elapsed again gives 30 + 10 = 40, "0:40".
    f.board.showCheckoutTime(1);
    pass(10);
    EXPECT_EQ(f.board.view(1).elapsedText, QStringLiteral("10:30"));  // the check-out time stays
    f.board.showElapsedTime(1);
    EXPECT_EQ(f.board.view(1).elapsedText, QStringLiteral("0:40"));  // counted all along
    pass(1);
    EXPECT_EQ(f.board.view(1).elapsedText, QStringLiteral("0:41"));
    // startFinishedClock clears the start and restarts the count at zero, then counts how long the
    // room has been ready.
    f.board.startFinishedClock(1);
    EXPECT_EQ(f.board.view(1).startText, QString());
    EXPECT_EQ(f.board.view(1).elapsedText, QStringLiteral("0:00"));
    pass(1);
    EXPECT_EQ(f.board.view(1).elapsedText, QStringLiteral("0:01"));  // how long it has been ready
}

// A call sounds once, on the first tick at or after its minute, whether the
// room's clock runs or not.
TEST_F(Clocks, MorningCallSoundsOnceFromItsMinute) {
    // From 06:58:30 the ticks fall at 06:58:30, 06:59:30, 07:00:30 and 07:01:30; the third is the
    // first at or after 07:00, and both rooms ring there, once each, for two sounds.
    f.clock.set(QDateTime(QDate(2006, 4, 2), QTime(6, 58, 30)));
    f.board.startClock(4);
    f.board.slot(4).morningCall = QStringLiteral("2006-04-02 07:00");
    f.board.slot(5).morningCall = QStringLiteral("2006-04-02 07:00");  // its clock is off
    for (int i = 0; i < 4; ++i) {
        tick();
        f.clock.advanceMinutes(1);
    }
    ASSERT_EQ(f.sound.played.size(), 2);
    EXPECT_TRUE(f.sound.played[0].endsWith(QStringLiteral("Alram.wav")));
    EXPECT_EQ(f.board.view(4).startColor, Colors::Orange);
    EXPECT_EQ(f.board.view(5).startColor, Colors::Orange);
    EXPECT_EQ(f.board.slot(4).morningCall, QStringLiteral("2006-04-02 07:00"));  // left set
}

TEST_F(Clocks, LateTickStillSoundsTheCallItPassedOnce) {
    f.clock.set(QDateTime(QDate(2006, 4, 2), QTime(6, 59, 50)));
    f.board.slot(4).morningCall = QStringLiteral("2006-04-02 07:00");
    tick();
    // The clock jumps from 06:59:50 to 07:03:10 without a tick at 07:00; that late tick rings, and
    // the next one does not ring again.
    f.clock.set(QDateTime(QDate(2006, 4, 2), QTime(7, 3, 10)));  // the 7:00 tick never came
    tick();
    EXPECT_EQ(f.sound.played.size(), 1);
    f.clock.advanceMinutes(1);
    tick();
    EXPECT_EQ(f.sound.played.size(), 1);
    // A new call of the room sounds again.
    f.board.setMorningCall(4, QStringLiteral("2006-04-02 07:10"),
                           QStringLiteral("2006-04-02 07:04"));
    // A new call shows magenta until it rings; the tick at 07:10 plays the second sound.
    EXPECT_EQ(f.board.view(4).startColor, Colors::Magenta);
    f.clock.set(QDateTime(QDate(2006, 4, 2), QTime(7, 10, 0)));
    tick();
    EXPECT_EQ(f.sound.played.size(), 2);
}

// Six slots named 101 to 106, one call each, with the board starting at 07:00:20: calls up to 30
// minutes late (06:30) and the current minute ring at the first tick and turn orange, while 06:29
// and the previous day show red and log a missed line; 07:01 waits in magenta.
TEST(MorningCallAtStartUp, LateCallsRingOnceAndOlderOnesShowAsMissed) {
    // The board starts at 07:00:20, after a power cut.
    const struct {
        const char* call;
        WinColor colourAtStart;
        bool ringsAtFirstTick;
        bool loggedMissed;
    } cases[] = {
        {"2006-04-02 06:59", Colors::Orange, true, false},
        {"2006-04-02 06:30", Colors::Orange, true, false},  // 30 minutes late: still rings
        {"2006-04-02 06:29", Colors::Red, false, true},
        {"2006-04-01 07:00", Colors::Red, false, true},
        {"2006-04-02 07:00", Colors::Black, true, false},  // its own minute
        {"2006-04-02 07:01", Colors::Magenta, false, false},
    };
    BoardFixture f;
    f.clock.set(QDateTime(QDate(2006, 4, 2), QTime(7, 0, 20)));
    IniStore ini(f.iniPath());
    int slot = 0;
    for (const auto& c : cases) {
        ++slot;
        ini.writeString(QStringLiteral("Alram"), QStringLiteral("r%1").arg(slot),
                        QString::fromLatin1(c.call));
        ini.writeString(QStringLiteral("Name"), QStringLiteral("LName%1").arg(slot),
                        QString::number(100 + slot));
    }
    f.start();
    // Only the first tick rings; three cases (06:59, 06:30, 07:00) do so here.
    f.board.onMinuteTick();
    slot = 0;
    int rings = 0;
    for (const auto& c : cases) {
        ++slot;
        SCOPED_TRACE(c.call);
        const QString missedLine = QStringLiteral("%1호 모닝콜놓침").arg(100 + slot);
        EXPECT_EQ(f.board.eventLog().lines().contains(missedLine), c.loggedMissed);
        if (c.ringsAtFirstTick) {
            ++rings;
            EXPECT_EQ(f.board.view(slot).startColor, Colors::Orange);
        } else {
            EXPECT_EQ(f.board.view(slot).startColor, c.colourAtStart);
        }
    }
    EXPECT_EQ(f.sound.played.size(), rings);
    f.board.onMinuteTick();
    EXPECT_EQ(f.sound.played.size(), rings) << "each rings once";
}

// purgeTables records the day-use count text at the moment it runs: "대실:0" shows the purge came
// before the recount that turns it into "대실:1".
TEST_F(Clocks, MinuteTickPurgesFirstAndRecounts) {
    QStringList order;
    f.board.purgeTables = [&] { order << f.board.left().dayUseCountText; };
    f.board.slot(2).state = RoomState::DayUse;  // unannounced: only the tick counts it
    tick();
    EXPECT_EQ(order, QStringList{QStringLiteral("대실:0")});  // purged before the recount
    EXPECT_EQ(f.board.left().dayUseCountText, QStringLiteral("대실:1"));
}

// The board's clock is 19:35 and every stay is stored as starting 17:35, 120 minutes earlier. Out
// and checked-out rooms keep their clocks running but show the stored check-out time, "18:5"
// padded to "18:05"; finished and empty rooms get no clock, and no elapsed text is shown before
// the first tick.
TEST(ClockRebuild, RebuildsEveryClockFromTheStoredStay) {
    BoardFixture f;
    f.clock.set(QDateTime(QDate(2006, 4, 1), QTime(19, 35)));
    const QString started = StayTime::startingAt(QDateTime(QDate(2006, 4, 1), QTime(17, 35)))
                                .stored();  // 120 minutes ago
    const struct {
        const char* status;
        quint8 clockOn, showElapsed;
        qint32 elapsed;
        const char* start;
        const char* elapsedText;
    } cases[] = {
        {"대 실", 1, 1, 120, "17:35", ""},
        {"숙 박", 1, 1, 120, "17:35", ""},
        {"청 소", 1, 1, 120, "17:35", ""},
        {"외 출", 1, 0, 120, "17:35", "18:05"},  // the stored check-out time "18:5"
        {"퇴 실", 1, 0, 120, "17:35", "18:05"},
        {"완 료", 0, 0, 0, "", ""},
        {"", 0, 0, 0, "", ""},
    };
    {
        IniStore ini(f.iniPath());
        int n = 0;
        for (const auto& c : cases) {
            const QString k = QStringLiteral("r%1").arg(++n);
            ini.writeString(QStringLiteral("rStatus"), k, QString::fromUtf8(c.status));
            ini.writeString(QStringLiteral("Time"), k, started);
            ini.writeString(QStringLiteral("TimeEnd"), k, QStringLiteral("18:5"));
        }
        // Slot 8 is a day-use stay whose start cannot be parsed.
        ini.writeString(QStringLiteral("rStatus"), QStringLiteral("r8"),
                        storedText(RoomState::DayUse));
        ini.writeString(QStringLiteral("Time"), QStringLiteral("r8"),
                        QStringLiteral("2006o4011735xx"));
    }
    f.start();
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        const RoomSlot& s = f.board.slot(++n);
        EXPECT_EQ(s.clockRunning, c.clockOn);
        EXPECT_EQ(s.showElapsed, c.showElapsed);
        EXPECT_EQ(s.elapsed, c.elapsed);
        EXPECT_EQ(f.board.view(n).startText, QString::fromUtf8(c.start));
        EXPECT_EQ(f.board.view(n).elapsedText, QString::fromUtf8(c.elapsedText));
    }
    // A damaged start counts from now.
    EXPECT_EQ(f.board.slot(8).clockRunning, 1);
    EXPECT_EQ(f.board.slot(8).elapsed, 0);

    f.board.onMinuteTick();
    // The first tick fills the text: 120 minutes shows as "2:00".
    EXPECT_EQ(f.board.view(1).elapsedText, QStringLiteral("2:00"));   // the first tick shows it
    EXPECT_EQ(f.board.view(4).elapsedText, QStringLiteral("18:05"));  // out: hidden
    EXPECT_EQ(f.board.view(5).elapsedText, QStringLiteral("18:05"));  // checked out: hidden
}

// The highlight starts with highlightTicks at 1: ticks one to four leave it red, the fifth
// restores the normal panel colour, zeroes the counter and remembers the slot as previous. The
// same tick writes the date with its weekday syllable and the time, and copies hour and minute
// into clockHour and clockMinute.
TEST(SecondTick, ShowsDateAndTimeAndFadesTheHighlightOnTheFifthTick) {
    BoardFixture f;
    f.start();
    f.clock.set(QDateTime(QDate(2000, 4, 1), QTime(9, 5, 7)));
    f.board.editView(9).panelColor = Colors::Red;
    f.board.highlightedSlot = QStringLiteral("9");
    f.board.highlightTicks = 1;
    for (int i = 1; i <= 4; ++i) {
        f.board.onSecondTick();
        EXPECT_EQ(f.board.view(9).panelColor, Colors::Red) << i;
    }
    f.board.onSecondTick();
    EXPECT_EQ(f.board.view(9).panelColor, Colors::PanelNormal);
    EXPECT_EQ(f.board.highlightTicks, 0);
    EXPECT_EQ(f.board.previousHighlightedSlot, QStringLiteral("9"));
    EXPECT_EQ(f.board.left().date, QStringLiteral("2000-04-01토"));
    EXPECT_EQ(f.board.left().time, QStringLiteral("09:05:07"));
    EXPECT_EQ(f.board.clockHour, 9);
    EXPECT_EQ(f.board.clockMinute, 5);
}

TEST(SecondTick, WeekdaysAreOneKoreanSyllable) {
    const QString expected[] = {QStringLiteral("월"), QStringLiteral("화"), QStringLiteral("수"),
                                QStringLiteral("목"), QStringLiteral("금"), QStringLiteral("토"),
                                QStringLiteral("일")};
    // weekdayName takes 1 to 7 as QDate::dayOfWeek numbers the days, Monday first.
    for (int d = 1; d <= 7; ++d) EXPECT_EQ(BoardModel::weekdayName(d), expected[d - 1]);
}

}  // namespace
