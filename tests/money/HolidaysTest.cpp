#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QSet>
#include <map>
#include <set>

#include "money/Holidays.h"

namespace {

bool isSubstitute(const Holiday& h) { return h.name.startsWith(QStringLiteral("대체공휴일")); }

QSet<QDate> datesNamed(int year, const QString& prefix) {
    QSet<QDate> dates;
    for (const Holiday& h : shippedHolidays())
        if (h.date.year() == year && h.name.startsWith(prefix)) dates.insert(h.date);
    return dates;
}

// The lunar holidays against the Korean astronomy institute's tables, by an npm package that
// the script installs into the build tree.
TEST(ShippedHolidays, LunarDatesAreThoseOfTheKoreanCalendar) {
    QProcess script;
    const QString cache = QStringLiteral(TAVOLEN_BIN_DIR "/../test-cache/korean-lunar-calendar");
    script.start(QStringLiteral(TAVOLEN_SOURCE_DIR "/tests/money/korean_lunar_dates.sh"),
                 {cache, "2026", "2027", "2028", "2029", "2030"});
    ASSERT_TRUE(script.waitForFinished(300000));
    if (script.exitCode() == 3)
        GTEST_SKIP() << "the npm registry cannot be reached: "
                     << script.readAllStandardError().toStdString();
    ASSERT_EQ(script.exitCode(), 0) << script.readAllStandardError().toStdString();
    const QStringList lines =
        QString::fromUtf8(script.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 5);
    for (const QString& line : lines) {
        const QStringList f = line.split(u' ');
        ASSERT_EQ(f.size(), 4) << line.toStdString();
        const int year = f[0].toInt();
        const QDate seol = QDate::fromString(f[1], Qt::ISODate);
        const QDate buddha = QDate::fromString(f[2], Qt::ISODate);
        const QDate chuseok = QDate::fromString(f[3], Qt::ISODate);
        SCOPED_TRACE(line.toStdString());
        EXPECT_EQ(datesNamed(year, QStringLiteral("설날")),
                  (QSet<QDate>{seol.addDays(-1), seol, seol.addDays(1)}));
        EXPECT_EQ(datesNamed(year, QStringLiteral("부처님오신날")), QSet<QDate>{buddha});
        QSet<QDate> chuseokDays;
        for (const Holiday& h : shippedHolidays())
            if (h.date.year() == year && h.name.contains(QStringLiteral("추석")) &&
                !isSubstitute(h))
                chuseokDays.insert(h.date);
        EXPECT_EQ(chuseokDays, (QSet<QDate>{chuseok.addDays(-1), chuseok, chuseok.addDays(1)}));
    }
    // Korea's calendar, not China's, where these fall a day earlier.
    EXPECT_TRUE(datesNamed(2027, QStringLiteral("설날")).contains(QDate(2027, 2, 7)));
    EXPECT_FALSE(datesNamed(2027, QStringLiteral("설날")).contains(QDate(2027, 2, 5)));
    EXPECT_TRUE(datesNamed(2028, QStringLiteral("설날")).contains(QDate(2028, 1, 27)));
    EXPECT_FALSE(datesNamed(2028, QStringLiteral("설날")).contains(QDate(2028, 1, 25)));
}

// The substitute holidays by the rules, written out here: 설날 and 추석 give one when a day of
// theirs is a Sunday or also another holiday, counted after their last day; 삼일절, 어린이날,
// 부처님오신날, 광복절, 개천절, 한글날 and 기독탄신일 give one when they fall on a Saturday, a
// Sunday or another holiday. One date gives one substitute: the first Monday to Friday after it
// that is neither a holiday nor already a substitute. 신정 and 현충일 give none.
TEST(ShippedHolidays, SubstituteHolidaysFollowTheRules) {
    const QStringList weekendToo = {"삼일절", "어린이날", "부처님오신날", "광복절",
                                    "개천절", "한글날",   "기독탄신일"};
    for (int year = 2026; year <= 2030; ++year) {
        SCOPED_TRACE(year);
        std::map<QDate, QStringList> base;  // the holidays of their own, by date
        std::set<QDate> shippedSubstitutes;
        for (const Holiday& h : shippedHolidays()) {
            if (h.date.year() != year) continue;
            if (isSubstitute(h))
                shippedSubstitutes.insert(h.date);
            else
                for (const QString& part : h.name.split(QStringLiteral("·"))) base[h.date] << part;
        }
        const auto lastDayOf = [&](const QString& word) {
            QDate last;
            for (const auto& [date, names] : base)
                for (const QString& n : names)
                    if (n.startsWith(word)) last = date;
            return last;
        };
        std::set<QDate> expected;
        for (const auto& [date, names] : base) {
            const bool weekend = date.dayOfWeek() >= 6;
            bool claims = names.size() >= 2;
            QDate after = date;
            for (const QString& n : names) {
                for (const QString& lunar : {QStringLiteral("설날"), QStringLiteral("추석")})
                    if (n.startsWith(lunar)) {
                        if (date.dayOfWeek() == 7) claims = true;
                        after = std::max(after, lastDayOf(lunar));
                    }
                if (weekendToo.contains(n) && weekend) claims = true;
            }
            if (!claims) continue;
            QDate d = after.addDays(1);
            while (d.dayOfWeek() >= 6 || base.count(d) || expected.count(d)) d = d.addDays(1);
            expected.insert(d);
        }
        EXPECT_EQ(shippedSubstitutes, expected);
    }
    // 2028: 추석's middle day is 개천절; one substitute, the Thursday after.
    EXPECT_TRUE(datesNamed(2028, QStringLiteral("대체공휴일")).contains(QDate(2028, 10, 5)));
    EXPECT_EQ(datesNamed(2028, QStringLiteral("대체공휴일")).size(), 1);
}

TEST(ShippedHolidays, EveryYearHasItsFixedHolidays) {
    const QList<std::pair<int, int>> fixed = {{1, 1},  {3, 1},  {5, 5},  {6, 6},
                                              {8, 15}, {10, 3}, {10, 9}, {12, 25}};
    const HolidayCalendar calendar(shippedHolidays());
    for (int year = 2026; year <= 2030; ++year)
        for (const auto& [month, day] : fixed)
            EXPECT_TRUE(calendar.isHoliday(QDate(year, month, day))) << year << "-" << month;
    EXPECT_FALSE(calendar.isHoliday(QDate(2027, 7, 17)));
    // The eve is the day before a holiday that is no holiday itself.
    EXPECT_TRUE(calendar.isHolidayEve(QDate(2027, 2, 5)));
    EXPECT_FALSE(calendar.isHolidayEve(QDate(2027, 2, 6)));
    EXPECT_TRUE(calendar.isHolidayEve(QDate(2027, 12, 26)));  // a Sunday before a substitute
}

}  // namespace
