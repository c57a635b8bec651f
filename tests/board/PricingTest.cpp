// Stays priced by the rate plan on a whole desk: the ledger row takes the plan's price, the
// stay keeps its terms across a restart and a change of the plan, the panel's lime mark and
// overtime follow the stay's own included time, and the check-out adds the overtime.
#include <gtest/gtest.h>

#include "money/RateCsv.h"
#include "money/RateStore.h"
#include "store/IniStore.h"
#include "support/DeskOnDisk.h"

namespace {

// Scripted windows for the board's actions: runPopup hands back `choice`, and runPriceChange
// records the price it was shown before handing back `price`, so shownPrice still at -1 proves the
// price window never opened.
class NoWindows : public RoomModalWindows {
public:
    PopupChoice runPopup(const RoomOffer&, const QString&) override { return choice; }
    RoomSetupResult runRoomSetup(int, const QString&, Query&) override { return {}; }
    std::optional<PriceChange> runPriceChange(const QString&, qint64 current) override {
        shownPrice = current;
        return price;
    }
    std::optional<RoomAction> choice;
    std::optional<PriceChange> price;
    qint64 shownPrice = -1;
};

// The rate plan as CSV, with rows for any room ("*") on a 평일 day and one row for room 101 on
// 2027-12-24 alone. The day-use row reads 20000 for 3 hours, then 5000 for each started 60
// minutes; the 101 row reads 90000, check-out 11:00, then 20000 per started 30 minutes.
const QByteArray kPlan =
    "rooms,kind,day,price,dayuse_hours,checkout,extra_price,extra_minutes\n"
    "*,대실,평일,20000,3,,5000,60\n"
    "*,숙박,평일,40000,,12:00,10000,60\n"
    "101,숙박,2027-12-24,90000,,11:00,20000,30\n";

// Room 101 in slot 1 (key code 129), own fees 30000 / 50000, settlement hour 09.
struct PricingRig {
    // The clock, the ini keys and the plan are all in place before desk.start(), so the started
    // board reads them; an empty plan writes no rules at all and leaves the room's own fees in
    // force.
    explicit PricingRig(const QDateTime& now, bool overnight = false,
                        const QByteArray& plan = kPlan) {
        desk.clock.set(now);
        IniStore ini(desk.iniPath());
        ini.writeStrings({{"Name", "LName1", "101"},
                          {"Panel", "P1", "1"},
                          {"Money", "rd1", "30000"},
                          {"Money", "rs1", "50000"},
                          {"RoomKey", "r1", "129"},
                          {"Sleep", "r1", overnight ? "1" : "0"},
                          {"CashTime", "start", "09"}});
        if (!plan.isEmpty()) {
            Database db(desk.dir.path());
            db.open();
            const rateCsv::Reading reading = rateCsv::read(plan);
            // A plan the reader rejects fails the rig here rather than in a later price check.
            EXPECT_TRUE(reading.ok());
            rateStore::replaceRules(db.connection(), reading.rules);
        }
        desk.start();
    }
    // The controller's block with the state code appended; the tests send 3 to start a stay and 4
    // when the guest leaves.
    void report(int code) { desk.board->onControllerBlock(QByteArray{"\x81"} + char(code)); }
    // Each minute moves the clock first and then runs the second and minute ticks, as the desk's
    // timers would, so the panel is recomputed once per minute at the new time.
    void pass(int minutes) {
        for (int i = 0; i < minutes; ++i) {
            desk.clock.advanceMinutes(1);
            desk.board->onSecondTick();
            desk.board->onMinuteTick();
        }
    }
    const SlotView& view() const { return desk.board->view(1); }
    // One ledger row is expected; any other count comes back as "rows: N", so the failing
    // comparison shows how many there were.
    QString cash() {
        const auto rows = rowsOf(*desk.db, QStringLiteral(R"(Select Cash From "Cash.DB")"));
        return rows.size() == 1 ? rows[0][0] : QStringLiteral("rows: %1").arg(rows.size());
    }
    // The stored stay is looked up by room 101 and slot 1's start stamp, so it is found only while
    // the slot still holds that stay's start.
    std::optional<rateStore::StayRecord> stay() {
        return rateStore::stayRecord(desk.db->connection(), QStringLiteral("101"),
                                     desk.board->slot(1).stayStart.stamp());
    }

    NoWindows windows;
    // Declared after `windows`, so `windows` is already built when the desk takes it.
    DeskOnDisk desk{windows};
};

TEST(Pricing, ADayUseStayTakesThePlansPriceAndPaysEachStartedHourPastIt) {
    PricingRig r(QDateTime(QDate(2027, 3, 3), QTime(14, 0)));  // a Wednesday
    r.report(3);
    EXPECT_EQ(r.cash(), QStringLiteral("20000"));
    const auto kept = r.stay();
    ASSERT_TRUE(kept);
    // 180 is the plan's 3 day-use hours in minutes.
    EXPECT_EQ(kept->terms.includedMinutes, 180);
    EXPECT_EQ(kept->dayType, QStringLiteral("평일"));

    // After 179 minutes the mark is still white; the 180th turns it lime while nothing is owed
    // yet, and only minute 181 starts the first extra hour at 5,000.
    r.pass(179);
    EXPECT_EQ(r.view().elapsedFontColor, Colors::White);
    r.pass(1);  // 17:00: the three hours are up
    EXPECT_EQ(r.view().elapsedFontColor, Colors::Lime);
    EXPECT_EQ(r.view().owedText, QString());
    r.pass(1);
    EXPECT_EQ(r.view().owedText, QStringLiteral("+5,000"));

    r.desk.restart();
    // 61 minutes past the included time are two started hours, 2 × 5000 = 10,000, so the stay's
    // terms came back after the restart.
    r.pass(60);  // 18:01
    EXPECT_EQ(r.view().elapsedFontColor, Colors::Lime);
    EXPECT_EQ(r.view().owedText, QStringLiteral("+10,000"));
    r.report(4);  // the guest leaves
    // Check-out writes base plus overtime: 20000 + 10000 = 30000.
    EXPECT_EQ(r.cash(), QStringLiteral("30000"));
    EXPECT_EQ(r.stay()->extraAmount, 10000);
    EXPECT_EQ(r.stay()->terms.base, 20000);
    EXPECT_EQ(r.view().owedText, QString());
}

TEST(Pricing, AStayKeepsItsTermsWhenThePlanChanges) {
    // 22:00 on the plan's special date in an overnight room picks the room-101 row at 90000.
    PricingRig r(QDateTime(QDate(2027, 12, 24), QTime(22, 0)), true);  // the special date
    r.report(3);
    EXPECT_EQ(r.cash(), QStringLiteral("90000"));
    {
        const rateCsv::Reading cheaper = rateCsv::read(
            "rooms,kind,day,price,dayuse_hours,checkout,extra_price,extra_minutes\n"
            "*,숙박,평일,1000,,15:00,,\n");
        // The cheaper plan replaces every rule; the open stay must go on by its own terms.
        rateStore::replaceRules(r.desk.db->connection(), cheaper.rules);
    }
    r.desk.restart();
    // 31 minutes past the kept 11:00 check-out are two started half hours: 90000 + 2 × 20000 =
    // 130000. The new plan's 15:00 check-out would have owed nothing.
    r.desk.clock.set(QDateTime(QDate(2027, 12, 25), QTime(11, 31)));  // two half hours late
    r.report(4);
    EXPECT_EQ(r.cash(), QStringLiteral("130000"));
}

TEST(Pricing, WithoutAPlanTheRoomsOwnFeeAndThe180Minutes) {
    // With no plan the room's rd1 fee of 30000 applies, and no stay record is kept.
    PricingRig r(QDateTime(QDate(2027, 3, 3), QTime(14, 0)), false, {});
    r.report(3);
    EXPECT_EQ(r.cash(), QStringLiteral("30000"));
    EXPECT_FALSE(r.stay());
    // Unlike a planned stay, the mark turns lime only at minute 181, one past 180.
    r.pass(180);
    EXPECT_EQ(r.view().elapsedFontColor, Colors::White);
    r.pass(1);
    EXPECT_EQ(r.view().elapsedFontColor, Colors::Lime);
    r.pass(300);
    r.report(4);
    // Without a plan, check-out adds nothing even 481 minutes in.
    EXPECT_EQ(r.cash(), QStringLiteral("30000"));
    EXPECT_EQ(r.view().owedText, QString());
}

TEST(Pricing, TheClerksOverrideGoesToTheLedgerAndTheTrail) {
    PricingRig r(QDateTime(QDate(2027, 3, 3), QTime(14, 0)));
    r.report(3);
    r.windows.choice = RoomAction::ChangePrice;
    r.windows.price = RoomModalWindows::PriceChange{15000, QStringLiteral(" 단골 ")};
    r.desk.session.grade = 1;  // below grade 2: refused before any window
    r.desk.actions->onStateLabelClicked(1);
    EXPECT_EQ(r.windows.shownPrice, -1);
    EXPECT_EQ(r.cash(), QStringLiteral("20000"));
    // A reason made only of spaces counts as none.
    r.windows.price->reason = QStringLiteral("  ");  // no reason: refused
    r.desk.session.grade = 2;
    r.desk.actions->onStateLabelClicked(1);
    EXPECT_EQ(r.cash(), QStringLiteral("20000"));
    r.windows.price->reason = QStringLiteral("단골");
    r.desk.actions->onStateLabelClicked(1);
    // The window is shown the stay's current price before the change.
    EXPECT_EQ(r.windows.shownPrice, 20000);
    EXPECT_EQ(r.cash(), QStringLiteral("15000"));
    // The override lands in the audit table, and its detail carries the old price.
    const auto trail = rowsOf(*r.desk.db, QStringLiteral("Select action, detail From tavolen_audit "
                                                         "Where action = 'price_overridden'"));
    ASSERT_EQ(trail.size(), 1u);
    EXPECT_TRUE(trail[0][1].contains(QStringLiteral("\"old\":\"20000\"")))
        << trail[0][1].toStdString();
    EXPECT_TRUE(trail[0][1].contains(QStringLiteral("단골")));
    // The override survives the restart and becomes the base that check-out adds the overtime to.
    r.desk.restart();
    r.pass(200);  // 20 minutes past the three hours
    r.report(4);
    EXPECT_EQ(r.cash(), QStringLiteral("20000"));  // 15000 and one extra hour
}

}  // namespace
