/*
 * Writes a rate plan as CSV and reads it back. write turns each rule into text cells through
 * ruleText, quoting the rooms cell where needed; read decodes the bytes, checks the header, splits
 * each line with splitLine, hands the cells to readRule and finally checks the whole plan with
 * planProblems. A file therefore yields either all its rules or only its problems.
 */
#include "money/RateCsv.h"

namespace rateCsv {
namespace {

// In write only the rooms cell passes through here: 101-105,201 is wrapped in quotes so its comma
// does not split the line, and any quote inside is doubled.
QString cell(const QString& text) {
    if (!text.contains(u',') && !text.contains(u'"') && !text.contains(u'\n')) return text;
    QString quoted = text;
    quoted.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

// The cells of one line; false when a quote is left open.
bool splitLine(const QString& line, QStringList& cells) {
    cells.clear();
    QString current;
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line.at(i);
        if (quoted) {
            // Inside quotes a doubled quote is one literal quote; a single quote closes the quoted
            // part.
            if (c == u'"') {
                if (i + 1 < line.size() && line.at(i + 1) == u'"') {
                    current += u'"';
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                current += c;
            }
        } else if (c == u'"') {
            quoted = true;
        } else if (c == u',') {
            cells << current;
            current.clear();
        } else {
            current += c;
        }
    }
    // The last cell has no comma after it, so even an empty line yields one empty cell.
    cells << current;
    return !quoted;
}

}  // namespace

QByteArray write(const QList<RateRule>& rules) {
    // No byte-order mark is written.
    QString text = QLatin1String(kHeader) + u'\n';
    for (const RateRule& rule : rules) {
        const RateRuleText t = ruleText(rule);
        text += QStringList{cell(t.rooms), t.kind,     t.day,        t.price,
                            t.dayUseHours, t.checkout, t.extraPrice, t.extraMinutes}
                    .join(u',') +
                u'\n';
    }
    return text.toUtf8();
}

Reading read(const QByteArray& bytes, const QStringList& rooms) {
    Reading reading;
    QByteArray data = bytes;
    if (data.startsWith("\xEF\xBB\xBF")) data.remove(0, 3);
    const QString text = QString::fromUtf8(data);
    // Bytes that are not valid UTF-8 decode to replacement characters, which is how a file in
    // another encoding is caught.
    if (text.contains(QChar::ReplacementCharacter)) {
        reading.problems << QStringLiteral("the file is not UTF-8 text");
        return reading;
    }
    QStringList lines = text.split(u'\n');
    for (QString& line : lines)
        if (line.endsWith(u'\r')) line.chop(1);
    if (lines.isEmpty() || lines.first().trimmed() != QLatin1String(kHeader)) {
        reading.problems
            << QStringLiteral("line 1: the header is not '%1'").arg(QLatin1String(kHeader));
        return reading;
    }
    QList<int> lineOf;  // the line number of each rule
    QStringList cells;
    // Numbers are 1-based and blank lines still count, so a problem names the line an editor
    // shows.
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const int number = int(i) + 1;
        if (lines.at(i).trimmed().isEmpty()) continue;
        if (!splitLine(lines.at(i), cells)) {
            reading.problems << QStringLiteral("line %1: a quote is not closed").arg(number);
            continue;
        }
        // A rooms list with its commas left unquoted gives more than 8 cells and lands here.
        if (cells.size() != 8) {
            reading.problems
                << QStringLiteral("line %1: %2 cells where 8 belong").arg(number).arg(cells.size());
            continue;
        }
        const RuleReading rule = readRule(
            {cells[0], cells[1], cells[2], cells[3], cells[4], cells[5], cells[6], cells[7]});
        for (const QString& problem : rule.problems)
            reading.problems << QStringLiteral("line %1: %2").arg(number).arg(problem);
        // lineOf stays parallel to rules so that planProblems can name each rule by its line in
        // the file.
        if (rule.rule) {
            reading.rules << *rule.rule;
            lineOf << number;
        }
    }
    reading.problems << planProblems(reading.rules, rooms, [&](int index) {
        return QStringLiteral("line %1").arg(lineOf.at(index));
    });
    // Any problem, even one about the plan as a whole, drops every rule read.
    if (!reading.ok()) reading.rules.clear();
    return reading;
}

}  // namespace rateCsv
