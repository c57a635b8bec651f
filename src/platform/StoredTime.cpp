/*
 * Converts between QDateTime and the twelve-digit minute stamp, parsing by hand rather than
 * through a format string.
 */
#include "platform/StoredTime.h"

QString stampText(const QDateTime& moment) {
    return moment.toString(QStringLiteral("yyyyMMddHHmm"));
}

QDateTime momentOfStamp(QStringView text) {
    // Read by hand: the board reads one for every room of every snapshot.
    if (text.size() != 12) return {};
    int digits[12];
    for (int i = 0; i < 12; ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9') return {};
        digits[i] = c - u'0';
    }
    const auto number = [&](int from, int count) {
        int value = 0;
        for (int i = from; i < from + count; ++i) value = value * 10 + digits[i];
        return value;
    };
    const QDate date(number(0, 4), number(4, 2), number(6, 2));
    const QTime time(number(8, 2), number(10, 2));
    // Digits alone are not enough: a month of 13, a day past the month's end or an hour of 24 give
    // an invalid result.
    if (!date.isValid() || !time.isValid()) return {};
    return QDateTime(date, time);
}
