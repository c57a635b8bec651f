/*
 * Reads a card transaction export (CSV bytes in UTF-8 or CP949) into CardLines and reconciles them
 * with the desk's card payments. decode picks the encoding, splitCsv cuts the text into records
 * that keep their source line numbers, and readCardList finds the title row and parses each data
 * row, throwing CardListError with that line number. matchCardList pairs lines with payments first
 * by approval number, then by equal amount close in time, and reports what is left on either side.
 * findingText turns each result into one display line.
 */
#include "money/CardList.h"

#include <QStringDecoder>
#include <algorithm>

#include "money/WonText.h"
#include "platform/Cp949.h"

namespace {

// Lines before the column titles that are looked at for them.
constexpr int kTitleSearchLines = 20;

// UTF-16 marks are refused outright, then UTF-8 is tried with any UTF-8 byte-order mark stripped.
// If that fails, a marked file is an error; otherwise CP949 is tried, and a replacement character
// in its result means the bytes fit neither encoding.
QString decode(const QByteArray& bytes) {
    static const QByteArray bom("\xEF\xBB\xBF");
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF"))
        throw CardListError(QStringLiteral(
            "카드 내역 파일이 UTF-16으로 저장되어 있습니다. CSV (UTF-8 또는 CP949)로 저장해 "
            "주십시오"));
    const bool marked = bytes.startsWith(bom);
    // The whole buffer is decoded in one call, so hasError covers all of it.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(marked ? bytes.mid(bom.size()) : bytes);
    if (!utf8.hasError()) return text;
    if (marked)
        throw CardListError(QStringLiteral(
            "카드 내역 파일이 UTF-8로 표시되어 있으나 UTF-8이 아닌 바이트가 있습니다"));
    text = Cp949::decode(bytes);
    if (text.contains(QChar::ReplacementCharacter))
        throw CardListError(QStringLiteral(
            "카드 내역 파일의 인코딩을 읽을 수 없습니다 (UTF-8 또는 CP949여야 합니다)"));
    return text;
}

// One CSV record with the line it began on, so that error messages point at the right line even
// after quoted fields that span lines.
struct Record {
    int lineNumber = 0;
    QStringList cells;
};

// CSV as spreadsheet programs write it: fields in double quotes may hold commas, quotes
// (doubled) and line breaks; lines end in LF or CRLF.
std::vector<Record> splitCsv(const QString& text) {
    std::vector<Record> records;
    Record current{1, {}};
    QString field;
    bool quoted = false;
    // any marks a record as having content even when all its fields are empty: a line of only
    // commas still gives a record, while a truly blank line gives none.
    bool any = false;
    int line = 1;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c == QLatin1Char('"')) {
                if (i + 1 < text.size() && text[i + 1] == QLatin1Char('"')) {
                    field += c;
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                // Line breaks inside quotes still advance the count, so later records keep their
                // real line numbers.
                if (c == QLatin1Char('\n')) ++line;
                field += c;
            }
            continue;
        }
        // A quote opens quoting anywhere in a field, and text after the closing quote joins the
        // same field: ab"c,d"e gives the single field abc,de.
        if (c == QLatin1Char('"')) {
            quoted = true;
            any = true;
        } else if (c == QLatin1Char(',')) {
            current.cells << field;
            field.clear();
            any = true;
        } else if (c == QLatin1Char('\n') || c == QLatin1Char('\r')) {
            // CRLF is consumed as one break, and a lone CR also ends a line.
            if (c == QLatin1Char('\r') && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n'))
                ++i;
            if (any || !field.isEmpty()) {
                current.cells << field;
                records.push_back(current);
            }
            ++line;
            current = Record{line, {}};
            field.clear();
            any = false;
        } else {
            field += c;
            any = true;
        }
    }
    // The last record is kept even without a final line break.
    if (any || !field.isEmpty()) {
        current.cells << field;
        records.push_back(current);
    }
    return records;
}

// Removing every space lets a title written with spaces between words match the same column name.
QString columnName(const QString& cell) {
    QString s = cell;
    s.remove(QLatin1Char(' '));
    return s.trimmed();
}

// "2026-12-12 14:03:22", "2026/12/12 14:03", "2026.12.12 오후 2:03", "20261212140322".
QDateTime parseMoment(const QString& text) {
    // Each digit run of up to four digits is one number, and a 12- or 14-digit run is split as
    // yyyyMMddHHmm[ss]. Any other run length poisons the parse. Five or six numbers must result:
    // year, month, day, hour, minute, and an optional second.
    QList<int> numbers;
    QList<qsizetype> lengths;
    QString digits;
    const auto flush = [&] {
        if (digits.isEmpty()) return;
        if (digits.size() == 12 || digits.size() == 14) {
            // One run of digits: yyyyMMddHHmm[ss].
            for (int at : {0, 4, 6, 8, 10, 12}) {
                if (at >= digits.size()) break;
                const int len = at == 0 ? 4 : 2;
                numbers << digits.mid(at, len).toInt();
                lengths << len;
            }
        } else if (digits.size() <= 4) {
            numbers << digits.toInt();
            lengths << digits.size();
        } else {
            numbers << -1;
            lengths << digits.size();
        }
        digits.clear();
    };
    for (const QChar c : text) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digits += c;
        else
            flush();
    }
    flush();
    if (numbers.size() < 5 || numbers.size() > 6 || numbers.contains(-1)) return {};
    int year = numbers[0];
    // Only a two-digit year is taken as 20yy.
    if (lengths[0] == 2) year += 2000;
    int hour = numbers[3];
    // With the afternoon marker, 2:03 becomes hour 14; with the morning marker, 12 becomes 0, and
    // an afternoon 12 stays 12.
    if (text.contains(QStringLiteral("오후")) && hour < 12) hour += 12;
    if (text.contains(QStringLiteral("오전")) && hour == 12) hour = 0;
    const QDate date(year, numbers[1], numbers[2]);
    const QTime time(hour, numbers[4], numbers.size() == 6 ? numbers[5] : 0);
    if (!date.isValid() || !time.isValid()) return {};
    // Built as UTC so that it compares as a plain wall time.
    return QDateTime(date, time, Qt::UTC);
}

// Drops spaces, dashes and leading zeros but keeps at least one character: 00-12 gives 12, and 000
// gives 0.
QString normalApproval(const QString& number) {
    QString s = number;
    s.remove(QLatin1Char(' '));
    s.remove(QLatin1Char('-'));
    while (s.size() > 1 && s.startsWith(QLatin1Char('0'))) s.remove(0, 1);
    return s;
}

// Seconds of a wall-clock time, whatever zone the value was made in.
qint64 wallSeconds(const QDateTime& t) {
    // Relabelling the date and time as UTC drops any zone offset, so two values with the same
    // clock reading give the same seconds.
    return QDateTime(t.date(), t.time(), Qt::UTC).toSecsSinceEpoch();
}

// Minute precision: seconds are not shown.
QString momentText(const QDateTime& t) { return t.toString(QStringLiteral("yyyy-MM-dd HH:mm")); }

QString roomText(const QString& room) {
    // Only a non-empty, all-digit room name gets the room suffix.
    bool digits = !room.isEmpty();
    for (const QChar c : room) digits = digits && c.isDigit();
    return digits ? room + QStringLiteral("호") : room;
}

QString lineText(const CardLine& line) {
    // A missing approval number is shown as the word for none.
    return QStringLiteral("%1 승인번호 %2 %3원")
        .arg(momentText(line.at), line.approval.isEmpty() ? QStringLiteral("없음") : line.approval,
             wonText(line.amount));
}

QString paymentText(const Payment& p) {
    QString text =
        QStringLiteral("%1 %2 %3원").arg(roomText(p.room), momentText(p.paidAt), wonText(p.amount));
    if (!p.approval.isEmpty()) text += QStringLiteral(" 승인번호 ") + p.approval;
    return text;
}

}  // namespace

std::vector<CardLine> readCardList(const QByteArray& bytes) {
    const std::vector<Record> records = splitCsv(decode(bytes));
    // The column titles: the first line that names any of the columns.
    size_t titles = records.size();
    for (size_t r = 0; r < records.size() && r < size_t(kTitleSearchLines); ++r) {
        for (const QString& cell : records[r].cells)
            if (kCardColumns.contains(columnName(cell))) titles = r;
        if (titles != records.size()) break;
    }
    QList<int> index;
    QStringList missing;
    for (const QString& column : kCardColumns) {
        int at = -1;
        // With no title row, every column is missing, and the error lists them all.
        if (titles < records.size()) {
            const QStringList& cells = records[titles].cells;
            for (int c = 0; c < cells.size() && at < 0; ++c)
                if (columnName(cells[c]) == column) at = c;
        }
        if (at < 0) missing << column;
        index << at;
    }
    if (!missing.isEmpty())
        throw CardListError(
            QStringLiteral("카드 내역 파일에 열이 없습니다: %1 (필요한 열: %2)")
                .arg(missing.join(QStringLiteral(", ")), kCardColumns.join(QStringLiteral(", "))));

    std::vector<CardLine> lines;
    for (size_t r = titles + 1; r < records.size(); ++r) {
        const Record& record = records[r];
        // A row shorter than the title row reads its missing cells as empty text, because
        // QList::value returns an empty string for an index out of range.
        const auto cell = [&](int column) { return record.cells.value(index[column]).trimmed(); };
        const QString at = cell(0), approval = cell(1), amount = cell(2), kind = cell(3);
        // Only rows lacking both time and approval are skipped; a row with just one of them is
        // parsed and may throw.
        if (at.isEmpty() && approval.isEmpty()) continue;  // a total or a blank line
        const auto bad = [&](const QString& column, const QString& value) {
            return CardListError(
                QStringLiteral("카드 내역 %1번째 줄의 %2을(를) 읽을 수 없습니다: '%3'")
                    .arg(record.lineNumber)
                    .arg(column, value));
        };
        CardLine line;
        line.lineNumber = record.lineNumber;
        line.at = parseMoment(at);
        if (!line.at.isValid()) throw bad(kCardColumns[0], at);
        line.approval = approval;
        const std::optional<qint64> won = parseWon(amount, true);
        if (!won) throw bad(kCardColumns[2], amount);
        // The amount is kept as its magnitude; the kind column, not the sign, decides whether the
        // line is a cancellation.
        line.amount = *won < 0 ? -*won : *won;
        // A kind that contains the cancel word counts as a cancellation even if it also contains
        // the approval word; a kind with neither word throws.
        if (kind.contains(QStringLiteral("취소")))
            line.cancellation = true;
        else if (!kind.contains(QStringLiteral("승인")))
            throw CardListError(
                QStringLiteral("카드 내역 %1번째 줄의 구분은 승인 또는 취소여야 합니다: '%2'")
                    .arg(record.lineNumber)
                    .arg(kind));
        lines.push_back(line);
    }
    return lines;
}

// AmountDiffers pairs are not counted here, only Matched.
int CardMatching::matched() const {
    return int(std::count_if(findings.begin(), findings.end(), [](const CardFinding& f) {
        return f.kind == CardFinding::Kind::Matched;
    }));
}

CardMatching matchCardList(const std::vector<CardLine>& lines,
                           const std::vector<Payment>& payments) {
    using Kind = CardFinding::Kind;
    std::vector<const CardLine*> ordered;
    for (const CardLine& l : lines) ordered.push_back(&l);
    // Lines are handled in time order; the stable sort keeps file order for lines with equal
    // times.
    std::stable_sort(ordered.begin(), ordered.end(), [](const CardLine* a, const CardLine* b) {
        return wallSeconds(a->at) < wallSeconds(b->at);
    });
    std::vector<const Payment*> card;
    // Only non-zero card payments take part; a negative amount is a refund.
    for (const Payment& p : payments)
        if (p.method == PayMethod::Card && p.amount != 0) card.push_back(&p);
    // used makes each payment pair with at most one line.
    std::vector<bool> used(card.size(), false);
    std::vector<std::optional<CardFinding>> found(ordered.size());

    // A cancellation meets a refund, an approval a payment.
    const auto sameSide = [](const CardLine& l, const Payment& p) {
        return l.cancellation == (p.amount < 0);
    };
    // First pass: lines with an approval number pair with the first unused payment on the same
    // side whose normalised number is equal. A different amount still pairs, but as AmountDiffers.
    for (size_t i = 0; i < ordered.size(); ++i) {
        const CardLine& l = *ordered[i];
        const QString number = normalApproval(l.approval);
        if (number.isEmpty()) continue;
        for (size_t k = 0; k < card.size(); ++k) {
            const Payment& p = *card[k];
            if (used[k] || !sameSide(l, p) || normalApproval(p.approval) != number) continue;
            used[k] = true;
            const qint64 paid = p.amount < 0 ? -p.amount : p.amount;
            found[i] = CardFinding{paid == l.amount ? Kind::Matched : Kind::AmountDiffers, l, p};
            break;
        }
    }
    // Second pass, for lines still unpaired: only payments without an approval number, on the same
    // side and with the exact amount, within kCardMatchSeconds. The closest one wins, and on equal
    // gaps the earlier one in the list wins, because gap >= bestGap is skipped. For example, gaps
    // of 120 and 60 seconds pick the 60-second payment.
    for (size_t i = 0; i < ordered.size(); ++i) {
        if (found[i]) continue;
        const CardLine& l = *ordered[i];
        std::optional<size_t> best;
        qint64 bestGap = 0;
        for (size_t k = 0; k < card.size(); ++k) {
            const Payment& p = *card[k];
            const qint64 paid = p.amount < 0 ? -p.amount : p.amount;
            if (used[k] || !sameSide(l, p) || !p.approval.trimmed().isEmpty() || paid != l.amount)
                continue;
            const qint64 gap = qAbs(wallSeconds(p.paidAt) - wallSeconds(l.at));
            if (gap > kCardMatchSeconds || (best && gap >= bestGap)) continue;
            best = k;
            bestGap = gap;
        }
        if (best) {
            used[*best] = true;
            found[i] = CardFinding{Kind::Matched, l, *card[*best]};
        } else {
            found[i] =
                CardFinding{l.cancellation ? Kind::Cancellation : Kind::ApprovalWithoutPayment, l,
                            std::nullopt};
        }
    }

    CardMatching result;
    // Every entry of found is set at this point, because the second pass fills each one the first
    // pass left empty.
    for (auto& f : found) result.findings.push_back(*f);
    // Payments nobody claimed are reported with no line.
    for (size_t k = 0; k < card.size(); ++k)
        if (!used[k])
            result.findings.push_back({Kind::PaymentWithoutApproval, std::nullopt, *card[k]});
    const auto when = [](const CardFinding& f) {
        // A finding is timed by its card line when it has one, otherwise by the payment.
        return f.line ? wallSeconds(f.line->at) : wallSeconds(f.payment->paidAt);
    };
    // Unmatched first, by kind; then the matched; each in time order.
    const auto rank = [](Kind k) { return k == Kind::Matched ? 99 : int(k); };
    std::stable_sort(result.findings.begin(), result.findings.end(),
                     [&](const CardFinding& a, const CardFinding& b) {
                         if (rank(a.kind) != rank(b.kind)) return rank(a.kind) < rank(b.kind);
                         return when(a) < when(b);
                     });
    return result;
}

// An out-of-range kind falls through to an empty label.
QString findingKindText(CardFinding::Kind kind) {
    switch (kind) {
        case CardFinding::Kind::Matched:
            return QStringLiteral("일치");
        case CardFinding::Kind::AmountDiffers:
            return QStringLiteral("금액 다름");
        case CardFinding::Kind::ApprovalWithoutPayment:
            return QStringLiteral("결제 없는 승인");
        case CardFinding::Kind::PaymentWithoutApproval:
            return QStringLiteral("승인 없는 카드 결제");
        case CardFinding::Kind::Cancellation:
            return QStringLiteral("기록 없는 취소");
    }
    return {};
}

// When a finding has both sides, the card line comes first, then a desk separator and the payment;
// cancellation and refund prefixes mark the negative side.
QString findingText(const CardFinding& f) {
    QString text = findingKindText(f.kind) + QStringLiteral(": ");
    if (f.line)
        text += (f.line->cancellation ? QStringLiteral("취소 ") : QString()) + lineText(*f.line);
    if (f.line && f.payment) text += QStringLiteral(" / 데스크 ");
    if (f.payment)
        text +=
            (f.payment->amount < 0 ? QStringLiteral("환불 ") : QString()) + paymentText(*f.payment);
    return text;
}
