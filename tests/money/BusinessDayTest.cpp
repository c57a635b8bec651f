#include <gtest/gtest.h>

#include "money/BusinessDay.h"

namespace {

struct StampCase {
    const char* stamp;
    int hour;
    const char* day;  // the business day's name, "" when the stamp is no stamp
};

TEST(BusinessDay, AStampBelongsToTheDayInWhichItBegan) {
    const StampCase cases[] = {
        {"202612130859", 9, "2026-12-12"},   // a minute before the cut
        {"202612130900", 9, "2026-12-13"},   // the cut itself opens the new day
        {"202612132359", 9, "2026-12-13"},
        {"202612140000", 9, "2026-12-13"},   // midnight stays in the day begun at 09:00
        {"202701010230", 3, "2026-12-31"},   // across a year end
        {"202403010159", 3, "2024-02-29"},   // a leap day owns the small hours of 1 March
        {"202603010159", 3, "2026-02-28"},
        {"202612130000", 0, "2026-12-13"},   // hour 0: the calendar day
        {"202612132359", 0, "2026-12-13"},
        {"202612130000대실취소", 9, "2026-12-12"},  // what follows the digits is not read
        {"20261213", 9, ""},
        {"2026121309x0", 9, ""},
        {"202602300900", 9, ""},
        {"202612132400", 9, ""},
    };
    for (const StampCase& c : cases) {
        const BusinessDay day = BusinessDay::ofStamp(QString::fromUtf8(c.stamp), c.hour);
        EXPECT_EQ(day.date.toString(Qt::ISODate), QString::fromLatin1(c.day))
            << c.stamp << " at hour " << c.hour;
    }
}

TEST(BusinessDay, NamesItsPeriodAndStampsAndKnowsItsMoments) {
    const BusinessDay day{QDate(2026, 12, 12), 9};
    EXPECT_EQ(day.periodText(), QStringLiteral("2026-12-12 09:00 ~ 2026-12-13 09:00"));
    EXPECT_EQ(day.startStamp(), QStringLiteral("202612120900"));
    EXPECT_EQ(day.endStamp(), QStringLiteral("202612130900"));
    EXPECT_TRUE(day.contains(QDateTime(QDate(2026, 12, 13), QTime(8, 59))));
    EXPECT_FALSE(day.contains(QDateTime(QDate(2026, 12, 13), QTime(9, 0))));
    EXPECT_EQ(BusinessDay::of(QDateTime(QDate(2026, 12, 13), QTime(1, 15)), 9), day);
    // The name of the day does not depend on the hour it is looked at.
    EXPECT_EQ(BusinessDay::of(QDateTime(QDate(2026, 12, 12), QTime(10, 0)), 9), day);
}

TEST(BusinessMonth, IsTheBusinessDaysNamedInIt) {
    const BusinessMonth february{2024, 2, 3};
    EXPECT_EQ(february.dayCount(), 29);
    EXPECT_EQ(february.periodText(), QStringLiteral("2024-02-01 03:00 ~ 2024-03-01 03:00"));
    EXPECT_EQ(february.dayOfStamp(QStringLiteral("202402010259")), 0);  // January's 31st
    EXPECT_EQ(february.dayOfStamp(QStringLiteral("202402010300")), 1);
    EXPECT_EQ(february.dayOfStamp(QStringLiteral("202403010259")), 29);
    EXPECT_EQ(february.dayOfStamp(QStringLiteral("202403010300")), 0);
    const BusinessMonth december =
        BusinessMonth::of(BusinessDay::ofStamp(QStringLiteral("202701010100"), 9));
    EXPECT_EQ(december.year, 2026);
    EXPECT_EQ(december.month, 12);
    EXPECT_EQ(december.endStamp(), QStringLiteral("202701010900"));
}

}  // namespace
