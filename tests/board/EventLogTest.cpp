/*
 * Tests EventLog directly and through BoardFixture. It covers the 500-line limit while the newest
 * line is selected, colours taken from the event word for both the last-event labels and each
 * line, and lines with their times coming back after a restart. Each line reads as room, "호", a
 * space, then the word.
 */
#include <gtest/gtest.h>

#include <QFile>

#include "board/EventLog.h"
#include "support/Fakes.h"

namespace {

// Rooms are 0..n-1 with 문열림, which the colour table gives no colour.
EventLog logWith(int lines) {
    EventLog log;
    for (int i = 0; i < lines; ++i) log.logEvent(QStringLiteral("문열림"), QString::number(i));
    return log;
}

// At 500 lines with the newest selected, each new line drops the oldest. Colours move with their
// lines, so index 499 is the new line and 498 the 완료 before it.
TEST(EventLogTest, KeepsAtMost500LinesWhileTheNewestIsSelected) {
    EventLog log = logWith(499);
    log.logEvent(QStringLiteral("완료"), QStringLiteral("101"));
    EXPECT_EQ(log.lines().size(), 500);
    EXPECT_EQ(log.lines().first(), QStringLiteral("0호 문열림"));

    log.logEvent(QStringLiteral("대실"), QStringLiteral("102"));
    EXPECT_EQ(log.lines().size(), 500);
    EXPECT_EQ(log.lines().first(), QStringLiteral("1호 문열림"));
    EXPECT_EQ(log.lines().last(), QStringLiteral("102호 대실"));
    EXPECT_EQ(log.lineColor(499), std::optional<LogColor>(0xFF0000u));  // trimmed along
    EXPECT_EQ(log.lineColor(498), std::optional<LogColor>(0x008000u));
    EXPECT_EQ(log.selected(), 499);
}

// With an earlier line selected, nothing is trimmed, but the selection still moves to the new last
// line.
TEST(EventLogTest, AnEarlierSelectedLineLetsTheLogGrow) {
    EventLog log = logWith(500);
    log.select(10);
    log.logEvent(QStringLiteral("청소"), QStringLiteral("103"));
    EXPECT_EQ(log.lines().size(), 501);
    EXPECT_EQ(log.selected(), 500);
}

// Both labels take the word's colour. 문열림 is in the table with no colour, so both read nullopt.
// The room label has a space before "호", while the line does not.
TEST(EventLogTest, LabelsTakeTheColourOfTheWord) {
    const struct {
        const char* word;
        LogColor colour;
    } cases[] = {
        {"문열림", std::nullopt}, {"대실", 0xFF0000u}, {"대실취소", 0xFF0000u},
        {"숙박전환", 0x0000FFu},  {"외출", 0x00FFFFu}, {"퇴실", 0x800080u},
        {"청소", 0x808080u},      {"완료", 0x008000u},
    };
    for (const auto& c : cases) {
        EventLog log;
        log.logEvent(QString::fromUtf8(c.word), QStringLiteral("101"));
        EXPECT_EQ(log.lastEventWordColor(), c.colour) << c.word;
        EXPECT_EQ(log.lastEventRoomColor(), c.colour) << c.word;
        EXPECT_EQ(log.lastEventWord(), QString::fromUtf8(c.word));
        EXPECT_EQ(log.lastEventRoom(), QStringLiteral("101 호"));
        EXPECT_EQ(log.lines().last(), QStringLiteral("101호 ") + QString::fromUtf8(c.word));
    }
}

// Both labels start as 신호대기. A word outside the table leaves the labels with 숙박's colour, and its
// line gets no colour value at all.
TEST(EventLogTest, AWordOutsideTheTableKeepsThePreviousColours) {
    EventLog log;
    EXPECT_EQ(log.lastEventWord(), QStringLiteral("신호대기"));
    EXPECT_EQ(log.lastEventRoom(), QStringLiteral("신호대기"));
    log.logEvent(QStringLiteral("숙박"), QStringLiteral("201"));
    log.logEvent(QStringLiteral("객실교체"), QStringLiteral("202"));
    EXPECT_EQ(log.lastEventWordColor(), LogColor(0x0000FFu));
    EXPECT_EQ(log.lastEventWord(), QStringLiteral("객실교체"));
    EXPECT_FALSE(log.lineColor(1).has_value());
}

// Only the word colours the line, not the room text. 문닫힘's line holds a value whose colour is
// empty, unlike the empty result for a word outside the table.
TEST(EventLogTest, LinesTakeTheColourOfTheirEvent) {
    EventLog log;
    // A room number holding an event word does not colour the line.
    log.logEvent(QStringLiteral("완료"), QStringLiteral("대실A"));
    log.logEvent(QStringLiteral("문닫힘"), QStringLiteral("101"));
    EXPECT_EQ(log.lineColor(0), std::optional<LogColor>(0x008000u));
    EXPECT_EQ(log.lineColor(1), std::optional<LogColor>(std::in_place, std::nullopt));
}

// Each line keeps its time, and a restart puts the last day's lines back
// (older ones are dropped, from the file too); the new run's lines follow.
TEST(EventLogTest, LinesWithTheirTimeComeBackAfterARestart) {
    // One line on 3/30, two on 4/1 at 07:05:09. The restart on 4/2 at 06:00 restores only the two
    // from 4/1.
    BoardFixture before;
    before.start();
    before.clock.set(QDateTime(QDate(2006, 3, 30), QTime(9, 0, 0)));
    before.board.logEvent(QStringLiteral("대실"), QStringLiteral("101"));  // two days old then
    before.clock.set(QDateTime(QDate(2006, 4, 1), QTime(7, 5, 9)));
    before.board.logEvent(QStringLiteral("숙박"), QStringLiteral("102"));
    before.board.logEvent(BoardModel::kCallConfirmed, QStringLiteral("305"));
    EXPECT_EQ(before.board.eventLog().times().last(), QStringLiteral("07:05:09"));

    BoardFixture after;
    const QString file = QStringLiteral("/eventlog.txt");
    // The log file is copied into the new fixture's data directory before start, so it is read on
    // restart.
    ASSERT_TRUE(QFile::copy(before.dataDir() + file, after.dataDir() + file));
    after.clock.set(QDateTime(QDate(2006, 4, 2), QTime(6, 0, 0)));
    after.start();
    const EventLog& log = after.board.eventLog();
    // kCallConfirmed is logged as 모닝콜확인.
    EXPECT_EQ(log.lines(), (QStringList{"102호 숙박", "305호 모닝콜확인"}));
    EXPECT_EQ(log.times(), (QStringList{"07:05:09", "07:05:09"}));
    EXPECT_EQ(log.restoredLines(), 2);
    EXPECT_EQ(log.lineColor(0), EventLog::wordColor(QStringLiteral("숙박")));
    after.board.logEvent(QStringLiteral("청소"), QStringLiteral("102"));
    EXPECT_EQ(log.lines().size(), 3);
    EXPECT_EQ(log.times().last(), QStringLiteral("06:00:00"));
    QFile kept(after.dataDir() + file);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    // Two restored lines plus the new one make three. The 3/30 line was removed from the file.
    EXPECT_EQ(QString::fromUtf8(kept.readAll()).count(u'\n'), 3);  // the old line is gone
}

}  // namespace
