#pragma once

#include <QByteArray>
#include <QList>
#include <QStringList>

#include "money/RatePlan.h"

// The plan as CSV, UTF-8, with the header
//   rooms,kind,day,price,dayuse_hours,checkout,extra_price,extra_minutes
// prices in whole won without separators, the check-out time as HH:MM, a cell that does not
// apply left empty. A cell holding a comma or a quote is quoted.
namespace rateCsv {

inline constexpr const char* kHeader =
    "rooms,kind,day,price,dayuse_hours,checkout,extra_price,extra_minutes";

QByteArray write(const QList<RateRule>& rules);

// The rules of a file, or every bad line named by its number and what is wrong with it (also
// the plan's own problems, naming both lines). `rooms`: the motel's room captions, to refuse a
// rule that names none of them; empty to skip that check.
struct Reading {
    QList<RateRule> rules;
    QStringList problems;
    bool ok() const { return problems.isEmpty(); }
};
Reading read(const QByteArray& bytes, const QStringList& rooms = {});

}  // namespace rateCsv
