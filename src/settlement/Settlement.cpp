/*
 * Turns ledger stays into the daily settlement grid and its sums, keeps the clerk's deletion marks
 * on that grid, builds the monthly grid and the list of months, and reads and writes the
 * settlement hour and ledger months in the INI file's CashTime section. DailySettlement::fill must
 * run before press, markedStays or clearMarks, because it sizes the marks to one per grid row.
 * press uses totalRow() so that only stay rows can be marked. figures counts stays again from
 * stays_ and does not use the amounts fill sums up.
 */
#include "settlement/Settlement.h"

#include <QDate>
#include <QDateTime>
#include <algorithm>

#include "store/IniStore.h"
#include "store/RoomRecords.h"

namespace {
const QString kCashTime = QStringLiteral("CashTime");
}

namespace settlementSettings {

int hour(const IniStore& ini) {
    bool ok = false;
    const int h = ini.readString(kCashTime, QStringLiteral("start"), QStringLiteral("0"))
                      .trimmed()
                      .toInt(&ok);
    // An unreadable or out-of-range value falls back to 0: "7" gives 7, while "24" or "x" gives 0.
    return ok && h >= 0 && h <= 23 ? h : 0;
}

void setHour(IniStore& ini, int hour) {
    // Writes two zero-padded digits, so 9 is stored as "09"; hour() trims the text and reads it
    // back as 9.
    ini.writeString(kCashTime, QStringLiteral("start"),
                    QStringLiteral("%1").arg(hour, 2, 10, QLatin1Char('0')));
}

int ledgerMonths(const IniStore& ini) {
    // The default is 1 when the key is absent, and both the value read and the value written pass
    // through ledgerMonthsKept.
    return ledgerMonthsKept(ini.readInteger(kCashTime, QStringLiteral("SaveMonth"), 1));
}

void setLedgerMonths(IniStore& ini, int months) {
    ini.writeInteger(kCashTime, QStringLiteral("SaveMonth"), ledgerMonthsKept(months));
}

int roomsOnBoard(const IniStore& ini) {
    // All 72 slot reads go to one snapshot rather than to the store one by one.
    const IniStore::Snapshot file = ini.snapshot();
    int rooms = 0;
    // Slots P1 through P72 are checked; a slot counts only when its value is exactly 1.
    for (int n = 1; n <= 72; ++n)
        if (file.readInteger(QStringLiteral("Panel"), QStringLiteral("P%1").arg(n), 0) == 1)
            ++rooms;
    return rooms;
}

}  // namespace settlementSettings

QString stampText(const QString& stamp) {
    // Text shorter than twelve characters comes back unchanged, so "2006" stays "2006".
    if (stamp.size() < 12) return stamp;
    return stamp.mid(0, 4) + QStringLiteral("년") + stamp.mid(4, 2) + QStringLiteral("월") +
           stamp.mid(6, 2) + QStringLiteral("일") + stamp.mid(8, 2) + QStringLiteral("시") +
           stamp.mid(10, 2) + QStringLiteral("분") + stamp.mid(12);
}

QStringList DailySettlement::titles() {
    return {QStringLiteral("순번"),     QStringLiteral("룸번호"), QStringLiteral("입실시간"),
            QStringLiteral("완료시간"), QStringLiteral("대실"),   QStringLiteral("숙박")};
}

void DailySettlement::fill(std::vector<LedgerStay> stays) {
    stays_ = std::move(stays);
    dayUse_ = overnight_ = cancelled_ = moved_ = 0;
    grid_.clear();
    // Row 0 holds the titles, so stay k sits on grid row k+1; press and markedStays depend on this
    // offset.
    grid_.push_back(titles());
    const QString zero = QStringLiteral("0");
    for (size_t k = 0; k < stays_.size(); ++k) {
        const LedgerStay& s = stays_[k];
        const QString amount = QString::number(s.cash);
        // A day-use stay shows its cash under 대실 and 0 under 숙박, and every other stay the reverse;
        // a stay still open has an empty end cell.
        grid_.push_back({QString::number(k + 1), s.room + QStringLiteral("호"), stampText(s.start),
                         s.isOpen() ? QString() : stampText(s.end), s.isDayUse() ? amount : zero,
                         s.isDayUse() ? zero : amount});
        // Cancelled and moved amounts are also added to the day-use or overnight sum below, so
        // they are part of 합계.
        if (s.isCancelled()) cancelled_ += s.cash;
        if (s.isMoved()) moved_ += s.cash;
        (s.isDayUse() ? dayUse_ : overnight_) += s.cash;
    }
    // With no stays the grid is the titles plus one empty six-cell row, with no 합계 or 총합 line, and
    // totalRow() is 0.
    if (stays_.empty()) {
        grid_.push_back(QStringList(6));
    } else {
        grid_.push_back({QStringLiteral("합계"), QString(), QString(), QString(),
                         QString::number(dayUse_), QString::number(overnight_)});
        // For example, 30000 of day use and 50000 overnight put 80000 in the last cell; the 취소금액
        // and 교체금액 labels and their amounts appear only when those sums are positive.
        QStringList last(6);
        last[0] = QStringLiteral("총합");
        last[5] = QString::number(dayUse_ + overnight_);
        if (cancelled_ > 0) {
            last[3] = QStringLiteral("취소금액:");
            last[4] = QString::number(cancelled_);
        }
        if (moved_ > 0) {
            last[1] = QStringLiteral("교체금액:");
            last[2] = QString::number(moved_);
        }
        grid_.push_back(last);
    }
    // There is one mark per grid row, the title and total rows included, so marks are indexed by
    // grid row.
    marks_.assign(grid_.size(), false);
    markCount_ = 0;
}

DailySettlement::MarkResult DailySettlement::press(int row, bool plainLeftButton) {
    // Only stay rows pass: with 3 stays totalRow() is 4, so rows 1 to 3 are accepted; with no
    // stays every row is ignored.
    if (row < 1 || row >= totalRow()) return MarkResult::Ignored;
    // The running check comes before the button check, so any press on an open stay reports
    // Running.
    if (stays_[row - 1].isOpen()) return MarkResult::Running;
    if (!plainLeftButton) return MarkResult::Ignored;
    marks_[row] = !marks_[row];
    // markCount_ follows each toggle, so markCount() needs no scan.
    markCount_ += marks_[row] ? 1 : -1;
    return MarkResult::Toggled;
}

std::vector<LedgerStay> DailySettlement::markedStays() const {
    std::vector<LedgerStay> marked;
    // Grid row r maps back to stays_[r - 1].
    for (size_t row = 1; row <= stays_.size(); ++row)
        if (marks_[row]) marked.push_back(stays_[row - 1]);
    return marked;
}

void DailySettlement::clearMarks() {
    std::fill(marks_.begin(), marks_.end(), false);
    markCount_ = 0;
}

QString DailySettlement::figures(int roomsOnBoard) const {
    int dayUse = 0, overnight = 0, cancelled = 0, moved = 0, finishedDayUse = 0;
    // A cancelled stay had no guest; a moved one goes on as the next room's stay.
    int checked = 0, unchecked = 0;
    qint64 dayUseMinutes = 0;
    const QString stamp = QStringLiteral("yyyyMMddHHmm");
    for (const LedgerStay& s : stays_) {
        ++(s.isDayUse() ? dayUse : overnight);
        if (s.isCancelled()) ++cancelled;
        if (s.isMoved()) ++moved;
        // Identity checks count only stays that were neither cancelled nor moved.
        if (!s.isCancelled() && !s.isMoved()) ++(s.idChecked ? checked : unchecked);
        // Only stays that ended normally say how long a day-use stay lasts.
        if (s.isDayUse() && s.status().isFinished()) {
            // Both stamps are parsed as yyyyMMddHHmm; a stamp that does not parse, or an end
            // before its start, leaves the stay out of the average.
            const QDateTime in = QDateTime::fromString(s.start, stamp);
            const QDateTime out = QDateTime::fromString(s.end, stamp);
            if (in.isValid() && out.isValid() && out >= in) {
                // Seconds are cut down to whole minutes.
                dayUseMinutes += in.secsTo(out) / 60;
                ++finishedDayUse;
            }
        }
    }
    // Turnover is stays per room on the board: 18 stays over 12 rooms gives "1.50"; with no rooms
    // it shows "-".
    const QString turnover = roomsOnBoard > 0
                                 ? QString::number(double(stays_.size()) / roomsOnBoard, 'f', 2)
                                 : QStringLiteral("-");
    QString average = QStringLiteral("-");
    if (finishedDayUse > 0) {
        // For example, 200 minutes over 2 finished stays gives 100, shown as "1시간 40분".
        const qint64 m = dayUseMinutes / finishedDayUse;
        average = QStringLiteral("%1시간 %2분").arg(m / 60).arg(m % 60, 2, 10, QLatin1Char('0'));
    }
    return QStringLiteral("대실 %1건  숙박 %2건  취소 %3건  교체 %4건  회전율 %5  대실 평균 %6")
               .arg(dayUse)
               .arg(overnight)
               .arg(cancelled)
               .arg(moved)
               .arg(turnover, average) +
           QStringLiteral("  신분확인 %1건  미확인 %2건").arg(checked).arg(unchecked);
}

namespace monthlySettlement {

QStringList titles() {
    return {QStringLiteral("일자"), QStringLiteral("대실"), QStringLiteral("숙박"),
            QStringLiteral("합계")};
}

SettlementGrid grid(const MonthSums& sums) {
    SettlementGrid g;
    g.push_back(titles());
    qint64 dayUse = 0, overnight = 0;
    // There is one row per day of sums.days(); index d is labelled d+1 followed by 일.
    for (int d = 0; d < sums.days(); ++d) {
        g.push_back({QString::number(d + 1) + QStringLiteral("일"), QString::number(sums.dayUse[d]),
                     QString::number(sums.overnight[d]),
                     QString::number(sums.dayUse[d] + sums.overnight[d])});
        dayUse += sums.dayUse[d];
        overnight += sums.overnight[d];
    }
    g.push_back({QStringLiteral("총합"), QString::number(dayUse), QString::number(overnight),
                 QString::number(dayUse + overnight)});
    return g;
}

QStringList monthList(QDate current, int ledgerMonths) {
    QStringList months;
    QDate m(current.year(), current.month(), 1);
    // The loop runs ledgerMonthsKept + 1 times, the current month and then N before it: from
    // 2026-01-15 with 2 it gives "2026-1", "2025-12", "2025-11", with the month not zero-padded.
    for (int i = 0; i <= ledgerMonthsKept(ledgerMonths); ++i, m = m.addMonths(-1))
        months << QStringLiteral("%1-%2").arg(m.year()).arg(m.month());
    return months;
}

bool parseMonth(const QString& text, int& year, int& month) {
    const QStringList parts = text.split(QLatin1Char('-'));
    // The year must have four characters and the month one or two; "26-1" fails here, and
    // "2026-13" fails on the date check below.
    if (parts.size() != 2 || parts[0].size() != 4 || parts[1].isEmpty() || parts[1].size() > 2)
        return false;
    bool okYear = false, okMonth = false;
    year = parts[0].toInt(&okYear);
    month = parts[1].toInt(&okMonth);
    return okYear && okMonth && QDate(year, month, 1).isValid();
}

}  // namespace monthlySettlement
