/*
 * Tests the rate window against a database copied fresh into a temporary directory. A rig builds
 * the window for rooms 101 and 102 with 2027-12-20 as its first day, counts each call of its
 * changed callback, and reaches widgets by object name. The first test checks that a plan row
 * whose price does not parse blocks the save, stores nothing and reports no change. It then checks
 * that the corrected plan is stored and explained in the fourteen-day week table, and saves a
 * screenshot. The second adds and removes a holiday.
 */
#include <gtest/gtest.h>

#include <QDateEdit>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include "admin/RateWindow.h"
#include "money/RateStore.h"
#include "support/StoreHelpers.h"

namespace {

// Members are destroyed in reverse order, so window goes before db and db before the temporary
// directory it reads from.
struct RateWindowRig {
    QTemporaryDir dir;
    std::unique_ptr<Database> db;
    std::unique_ptr<RateWindow> window;
    int changes = 0;

    RateWindowRig() {
        copyFreshDatabase(dir.path());
        db = std::make_unique<Database>(dir.path());
        db->open();
        window = std::make_unique<RateWindow>(
            db->connection(), QList<RateWindow::Room>{{"101", 30000, 50000}, {"102", 30000, 50000}},
            QDate(2027, 12, 20));
        // Each change the window reports bumps this count, which the tests compare with the number
        // of successful saves and holiday edits.
        window->changed = [this] { ++changes; };
    }
    QTableWidget* table(const char* name) {
        // The lookup is by object name, so these tests are tied to the window's object names.
        return window->findChild<QTableWidget*>(QLatin1String(name));
    }
    void click(const char* name) { window->findChild<QPushButton*>(QLatin1String(name))->click(); }
    void setRow(int row, const QStringList& cells) {
        // Fills cells from column 0 onward; the row must already exist, which is why each row is
        // first added with addRuleButton.
        for (int c = 0; c < cells.size(); ++c) table("planTable")->item(row, c)->setText(cells[c]);
    }
};

TEST(RateWindow, SavesAPlanItCanReadAndRefusesOneItCannot) {
    RateWindowRig r;
    r.click("addRuleButton");
    r.click("addRuleButton");
    r.setRow(0, {"*", "숙박", "평일", "40000", "", "12:00", "10000", "60"});
    r.setRow(1, {"101", "숙박", "2027-12-24", "3만원", "", "11:00", "", ""});
    EXPECT_FALSE(r.window->savePlan());
    const QString shown = r.window->findChild<QLabel*>("planCheck")->text();
    // Row index 1 is reported as 2행: the window numbers plan rows from 1 in its messages.
    EXPECT_TRUE(shown.contains(QStringLiteral("2행: price: '3만원' is not a price")))
        << shown.toStdString();
    // A refused save stores no rule at all, not even the valid first row.
    EXPECT_TRUE(rateStore::rules(r.db->connection()).isEmpty());
    EXPECT_EQ(r.changes, 0);

    // Only row 1's price is corrected; row 0 is kept from the refused attempt.
    r.setRow(1, {"101", "숙박", "2027-12-24", "90000", "", "11:00", "", ""});
    r.click("savePlanButton");
    EXPECT_TRUE(r.window->problems().isEmpty()) << r.window->problems().join(u'\n').toStdString();
    EXPECT_EQ(rateStore::rules(r.db->connection()).size(), 2);
    EXPECT_EQ(r.changes, 1);

    // The next 14 days for room 101: the special date and why.
    QTableWidget* week = r.table("weekTable");
    ASSERT_EQ(week->rowCount(), 14);
    // Row 4 is 2027-12-24 because row 0 is the window's first day, 2027-12-20. Columns 2 and 3
    // hold the day-use fee and where it came from, columns 4 and 5 the overnight fee and its
    // source.
    EXPECT_EQ(week->item(4, 1)->text(), QStringLiteral("2027-12-24"));
    EXPECT_EQ(week->item(4, 4)->text(), QStringLiteral("90,000"));
    EXPECT_TRUE(week->item(4, 5)->text().startsWith(QStringLiteral("101 숙박 2027-12-24")));
    // Row 5 is 2027-12-25, and column 1 shows the holiday's name in place of the date.
    EXPECT_EQ(week->item(5, 1)->text(), QStringLiteral("공휴일 (기독탄신일)"));
    EXPECT_EQ(week->item(0, 2)->text(), QStringLiteral("30,000"));  // no day-use rule
    EXPECT_EQ(week->item(0, 3)->text(), QStringLiteral("객실 기본요금"));

    // mkpath also succeeds when the directory already exists, so repeated runs just overwrite the
    // image.
    const QString shots = QStringLiteral(TAVOLEN_BIN_DIR "/../artifacts");
    QDir().mkpath(shots);
    r.window->show();
    r.window->findChild<QTabWidget*>("rateTabs")->setCurrentIndex(1);
    // Waiting lets the event loop lay out and paint the switched tab before it is grabbed.
    QTest::qWait(50);
    r.window->grab().save(shots + QStringLiteral("/rate-window-week.png"));
}

TEST(RateWindow, TheOwnerAddsAndRemovesHolidays) {
    RateWindowRig r;
    r.window->findChild<QDateEdit*>("holidayDate")->setDate(QDate(2027, 12, 21));
    r.window->findChild<QLineEdit*>("holidayName")->setText(QStringLiteral("회사 창립일"));
    r.click("addHolidayButton");
    EXPECT_EQ(HolidayCalendar(rateStore::holidays(r.db->connection())).name(QDate(2027, 12, 21)),
              QStringLiteral("회사 창립일"));
    // Row 0, 2027-12-20, is the day before the added holiday, so its label changes.
    EXPECT_EQ(r.table("weekTable")->item(0, 1)->text(), QStringLiteral("공휴일전날"));
    QTableWidget* list = r.table("holidayTable");
    // The row is found by its date text, not by index, since the fresh database may already list
    // other holidays.
    for (int row = 0; row < list->rowCount(); ++row)
        if (list->item(row, 0)->text() == QLatin1String("2027-12-21")) list->selectRow(row);
    r.click("removeHolidayButton");
    EXPECT_FALSE(
        HolidayCalendar(rateStore::holidays(r.db->connection())).isHoliday(QDate(2027, 12, 21)));
    // One change for the add and one for the remove.
    EXPECT_EQ(r.changes, 2);
}

}  // namespace
