// Pricing one stay by a plan of 1,000 rules with five years of holidays: the time of one call
// of priceStay, over stays of every day of the five years at varied hours, rooms and kinds.
#include <QCoreApplication>
#include <chrono>
#include <cstdio>
#include <vector>

#include "BenchFigures.h"
#include "money/RatePlan.h"

namespace {

// 1,000 rules: every day type and kind for `*`, then rules of 2 to 4 rooms for the weekdays,
// the eve, the holidays and 100 special dates.
QList<RateRule> thousandRules() {
    // First twenty rules: each of the ten day names for both kinds on room `*`, 대실 with "4" and no
    // time, 숙박 with "12:00" and no count.
    QList<RateRule> rules;
    const QStringList days = {"평일", "월", "화", "수",         "목",
                              "금",   "토", "일", "공휴일전날", "공휴일"};
    for (const QString& day : days)
        for (const char* kind : {"대실", "숙박"})
            rules << *readRule({"*", kind, day, "40000", kind == QLatin1String("대실") ? "4" : "",
                                kind == QLatin1String("대실") ? "" : "12:00", "10000", "60"})
                          .rule;
    // Each further rule covers the next range of four room numbers: "100-103", "104-107", and so
    // on.
    int room = 100;
    QDate special(2026, 1, 3);
    while (rules.size() < 1000) {
        // A rule whose index is a multiple of 10 gets a special date, starting 2026-01-03 and
        // stepping 17 days; the others take the day name at index % 10, which is then never 0, so
        // no room range gets a 평일 rule.
        const bool date = rules.size() % 10 == 0;
        const QString day =
            date ? special.toString(Qt::ISODate) : days.at(rules.size() % days.size());
        if (date) special = special.addDays(17);
        const QString rooms = QStringLiteral("%1-%2").arg(room).arg(room + 3);
        room += 4;
        // Day-use and overnight alternate by index parity, so every date rule is 대실.
        const bool dayUse = rules.size() % 2 == 0;
        const RuleReading r = readRule({rooms, dayUse ? "대실" : "숙박", day, "55000",
                                        dayUse ? "3" : "", dayUse ? "" : "11:00", "5000", "30"});
        // A rule that readRule refuses adds nothing, so the loop runs again at the same index with
        // the next room range.
        if (r.rule) rules << *r.rule;
    }
    return rules;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const RatePlan plan(thousandRules());
    const HolidayCalendar holidays(shippedHolidays());
    std::printf("plan: %lld rules, %d holidays\n", static_cast<long long>(plan.rules().size()),
                holidays.size());

    struct Stay {
        QString room;
        StayKind kind;
        QDateTime start, end;
    };
    std::vector<Stay> stays;
    // One stay per day from 2026 to 2030, 1,826 in all, with hour (i·7) % 24, minute (i·13) % 60,
    // room 100 + (i·37) % 4000, kind alternating and a length of 3 to 22 hours.
    for (QDate d(2026, 1, 1); d <= QDate(2030, 12, 31); d = d.addDays(1)) {
        const int i = int(stays.size());
        const QDateTime start(d, QTime((i * 7) % 24, (i * 13) % 60));
        stays.push_back({QString::number(100 + (i * 37) % 4000),
                         i % 2 ? StayKind::Overnight : StayKind::DayUse, start,
                         start.addSecs(3600 * (3 + i % 20))});
    }

    std::vector<double> micros;
    qint64 sum = 0;
    // Five rounds over the same stays give 9,130 timings of single calls.
    for (int round = 0; round < 5; ++round)
        for (const Stay& s : stays) {
            const auto t0 = std::chrono::steady_clock::now();
            const StayPrice p =
                priceStay(plan, holidays, s.room, s.kind, s.start, s.end, 9, 10, 30000);
            const auto t1 = std::chrono::steady_clock::now();
            // The prices are summed into a checksum, so each call's result is used.
            sum += p.total;
            micros.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
        }
    std::printf("stays priced: %zu (checksum %lld)\n", micros.size(), static_cast<long long>(sum));
    std::printf("one stay: median %.2f us, p99 %.2f us, max %.2f us (goal: under 100 us)\n",
                percentile(micros, 0.5), percentile(micros, 0.99), percentile(micros, 1.0));
    // Exit status 0 only when the 99th percentile is under 100 µs.
    return percentile(micros, 0.99) < 100.0 ? 0 : 1;
}
