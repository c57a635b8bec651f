#pragma once

#include <QString>
#include <QtGlobal>
#include <optional>

// An amount of won as people type it and as lists from outside write it: digits, optionally
// grouped by commas ("55,000"), optionally followed by "원", with a leading minus where
// `allowNegative`. Blanks around are ignored. Nothing for anything else: a fraction, a letter,
// a misplaced comma, or more than fifteen digits.
std::optional<qint64> parseWon(const QString& text, bool allowNegative = false);

// "1,234,567", "-55,000": grouped by thousands.
QString wonText(qint64 amount);
