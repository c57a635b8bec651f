/*
 * Keeps a copy of each panelled room's call and memo, taken when the list is built. Edits are
 * recorded with per-row flags, and only the flagged fields are written back to the board on save.
 * AlarmTime turns a call's text into a date, hour and minute and back again. Every time comparison
 * here is made on "yyyy-MM-dd HH:mm" strings, whose fixed, zero-padded fields sort in time order.
 */
#include "admin/MorningCallList.h"

#include <QRegularExpression>
#include <QTime>

#include "board/BoardModel.h"
#include "platform/Cp949.h"
#include "platform/Errors.h"

MorningCallList::MorningCallList(BoardModel& board) : board_(board) {
    // Rows follow slot order and skip slots without a panel, so a row index is not a slot number;
    // Row::slot keeps the slot.
    for (int n = 1; n <= BoardModel::kSlots; ++n) {
        if (board_.slot(n).hasPanel == 0) continue;
        rows_.append({n, board_.slot(n).roomName + QStringLiteral(" 호"),
                      board_.slot(n).morningCall, board_.view(n).hint});
    }
}

void MorningCallList::setCall(int row, const QString& call) {
    rows_[row].call = call;
    rows_[row].callEdited = true;
}

bool MorningCallList::setMemo(int row, const QString& memo) {
    // Line breaks are refused first.
    if (memo.contains(u'\n') || memo.contains(u'\r')) {
        board_.showError(QStringLiteral("메모에는 줄바꿈을 넣을 수 없습니다"));
        return false;
    }
    try {
        // The memo is then trial-encoded to CP949 and the bytes are discarded. A character that
        // cannot be encoded throws, which refuses the memo.
        Cp949::encode(memo);
    } catch (const std::exception& e) {
        board_.showError(QStringLiteral("메모에 저장할 수 없는 글자가 있습니다: ") + errorText(e));
        return false;
    }
    rows_[row].memo = memo;
    rows_[row].memoEdited = true;
    return true;
}

bool MorningCallList::save() {
    // One minute stamp serves every call stored by this save.
    const QString nowMinute = board_.now().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    try {
        const BoardModel::Step step(board_);
        for (Row& r : rows_) {
            if (r.callEdited) {
                board_.setMorningCall(r.slot, r.call, nowMinute);
                board_.saveMorningCall(r.slot);
            }
            if (r.memoEdited) {
                board_.setMemo(r.slot, r.memo);
                board_.saveMemo(r.slot);
            }
            // Flags are cleared row by row as each row is stored. When a later row throws, the
            // earlier rows are already stored and no longer count in hasEdits.
            r.callEdited = r.memoEdited = false;
        }
    } catch (const std::exception& e) {
        board_.showError(QStringLiteral("모닝콜과 메모를 저장하지 못했습니다: ") + errorText(e));
        return false;
    }
    return true;
}

bool MorningCallList::hasEdits() const {
    for (const Row& r : rows_)
        if (r.callEdited || r.memoEdited) return true;
    return false;
}

int MorningCallList::rowOfRoom(const QString& room) const {
    QString number = room.trimmed();
    // "305호" and "305 호" both reduce to "305". The number is matched against the board's room name
    // at the moment of the call, not against Row::room.
    if (number.endsWith(u'호')) number.chop(1);
    number = number.trimmed();
    if (number.isEmpty()) return -1;
    for (int r = 0; r < rows_.size(); ++r)
        if (board_.slot(rows_[r].slot).roomName == number) return r;
    return -1;
}

int MorningCallList::nextDue(const QDateTime& now) const {
    const QString nowMinute = now.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    int next = -1;
    for (int r = 0; r < rows_.size(); ++r) {
        const QString& call = rows_[r].call;
        // A call in the current minute still counts as due. Among the remaining calls the earliest
        // text wins, and on a tie the first such row wins.
        if (call.isEmpty() || call < nowMinute) continue;
        if (next < 0 || call < rows_[next].call) next = r;
    }
    return next;
}

AlarmTime AlarmTime::nextAt(const QTime& time, const QDateTime& now) {
    AlarmTime t{now.date(), time.hour(), time.minute()};
    // With now at 08:30, a time of 07:00 moves to tomorrow. A time of 08:30 stays today, because
    // isPast is strict.
    if (t.isPast(now)) t.date = t.date.addDays(1);
    return t;
}

AlarmTime AlarmTime::fromText(const QString& call, const QDate& today) {
    static const QRegularExpression form(
        QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2}) (\\d{2}):(\\d{2})$"));
    const QRegularExpressionMatch m = form.match(call);
    AlarmTime t{today, 0, 0};
    if (!m.hasMatch()) return t;
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    const int hour = m.captured(4).toInt();
    const int minute = m.captured(5).toInt();
    // A well-formed text with an impossible date, hour or minute also falls back to today at 0:00.
    if (!date.isValid() || hour > 23 || minute > 59) return t;
    return {date, hour, minute};
}

QString AlarmTime::text() const {
    return date.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" %1:%2")
                                                             .arg(hour, 2, 10, QLatin1Char('0'))
                                                             .arg(minute, 2, 10, QLatin1Char('0'));
}

bool AlarmTime::isPast(const QDateTime& now) const {
    return text() < now.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}
