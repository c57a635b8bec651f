/*
 * Reads and writes won amounts as the desk shows them: parseWon strips blanks, a trailing 원 and an
 * allowed minus, checks any comma grouping, then builds the value digit by digit; wonText groups
 * digits by thousands.
 */
#include "money/WonText.h"

#include <QStringList>

std::optional<qint64> parseWon(const QString& text, bool allowNegative) {
    QString s = text.trimmed();
    if (s.endsWith(QStringLiteral("원"))) s.chop(1);
    s = s.trimmed();
    bool negative = false;
    if (s.startsWith(QLatin1Char('-'))) {
        if (!allowNegative) return std::nullopt;
        negative = true;
        s.remove(0, 1);
    }
    if (s.isEmpty()) return std::nullopt;
    // Commas, when present, must group by three from the right.
    if (s.contains(QLatin1Char(','))) {
        const QStringList groups = s.split(QLatin1Char(','));
        // For "1,234,567" the groups are "1", "234" and "567"; "1234,567" fails because its first
        // group has four digits, and ",500" because it has none.
        if (groups.first().isEmpty() || groups.first().size() > 3) return std::nullopt;
        for (qsizetype i = 1; i < groups.size(); ++i)
            if (groups[i].size() != 3) return std::nullopt;
        s.remove(QLatin1Char(','));
    }
    // Fifteen digits stay below 10^15, far under qint64's limit, so the loop below cannot
    // overflow.
    if (s.size() > 15) return std::nullopt;
    qint64 value = 0;
    for (const QChar c : s) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
        value = value * 10 + (c.unicode() - u'0');
    }
    return negative ? -value : value;
}

QString wonText(qint64 amount) {
    const bool negative = amount < 0;
    // The magnitude as digits; the most negative value has none to spare, so it goes unsigned.
    QString digits = QString::number(negative ? quint64(0) - quint64(amount) : quint64(amount));
    // For 1234567 a comma goes in at 4, then at 1: "1,234,567".
    for (qsizetype at = digits.size() - 3; at > 0; at -= 3) digits.insert(at, QLatin1Char(','));
    return negative ? QLatin1Char('-') + digits : digits;
}
