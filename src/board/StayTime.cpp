/*
 * Computes the fixed-calendar minute count stored after a stay's stamp. It also measures whole
 * minutes between real moments, with seconds dropped.
 */
#include "board/StayTime.h"

namespace {
constexpr qint64 kMonthStart[12] = {0,      44640,  84960,  129600, 172800, 217440,
                                    260640, 305280, 349920, 393120, 437760, 480960};
}

// Fields are read by position. A month outside 1 to 12 adds nothing. For example, "200001010130"
// gives 0 + 0 + 0 + 60 + 30 = 90.
qint64 minuteCount(QStringView s) {
    const qint64 year = s.mid(0, 4).toLongLong();
    const int month = s.mid(4, 2).toInt();
    const qint64 day = s.mid(6, 2).toLongLong();
    const qint64 hour = s.mid(8, 2).toLongLong();
    const qint64 minute = s.mid(10, 2).toLongLong();
    const qint64 monthStart = (month >= 1 && month <= 12) ? kMonthStart[month - 1] : 0;
    return (year - 2000) * 525600 + monthStart + (day - 1) * 1440 + hour * 60 + minute;
}

QDateTime minuteOf(const QDateTime& moment) {
    return QDateTime(moment.date(), QTime(moment.time().hour(), moment.time().minute()));
}

qint64 minutesBetween(const QDateTime& from, const QDateTime& to) {
    // Both ends are cut to the minute, so the seconds difference divides by 60 exactly; the result
    // is negative when `to` is earlier.
    return minuteOf(from).secsTo(minuteOf(to)) / 60;
}

StayTime StayTime::startingAt(const QDateTime& moment) {
    const QString stamp = stampText(moment);
    // The leading :: calls the free function on the stamp, not the member.
    return StayTime(stamp + QString::number(::minuteCount(stamp)));
}

std::optional<qint64> StayTime::minuteCount() const {
    bool ok = false;
    // At most nine characters after the stamp are read; none there, or non-digits, give no count.
    const qint64 count = text_.mid(kStampLength, 9).toLongLong(&ok);
    if (!ok) return std::nullopt;
    return count;
}
