// The board's clocks: the one-second tick (date, time, highlight fade), the
// minute tick (purges, counts, stay clocks, morning calls) and the clock of
// every stay.
#include <QFile>
#include <QSaveFile>
#include <algorithm>
#include <array>
#include <optional>

#include "board/BoardModel.h"
#include "board/StayTime.h"
#include "platform/Assets.h"
#include "platform/SoundPlayer.h"

namespace {
QString twoDigits(int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); }

// How long a room's clock has run: whole hours, then the minutes with two
// digits ("3:07"), which a tired eye cannot take for "3:70".
QString hoursAndMinutes(int hours, int minutes) {
    return QString::number(hours) + QLatin1Char(':') + twoDigits(minutes);
}
}  // namespace

QString BoardModel::clockText() const {
    return QString::number(clockHour) + QLatin1Char(':') + QString::number(clockMinute);
}

QString shownClockTime(const QString& hourMinute) {
    const qsizetype colon = hourMinute.indexOf(u':');
    if (colon < 0) return hourMinute;
    bool hourOk = false;
    bool minuteOk = false;
    const int hour = hourMinute.left(colon).toInt(&hourOk);
    const int minute = hourMinute.mid(colon + 1).toInt(&minuteOk);
    if (!hourOk || !minuteOk || hour < 0 || hour > 23 || minute < 0 || minute > 59)
        return hourMinute;
    return twoDigits(hour) + QLatin1Char(':') + twoDigits(minute);
}

QString BoardModel::shownClockText() const {
    return twoDigits(clockHour) + QLatin1Char(':') + twoDigits(clockMinute);
}

QString BoardModel::weekdayName(int dayOfWeek) {
    static const std::array<QString, 7> names = {
        QStringLiteral("월"), QStringLiteral("화"), QStringLiteral("수"), QStringLiteral("목"),
        QStringLiteral("금"), QStringLiteral("토"), QStringLiteral("일")};
    return names.at(static_cast<std::size_t>((dayOfWeek + 6) % 7));
}

void BoardModel::startClock(int n) { startClockShowing(n, shownClockText()); }

void BoardModel::startFinishedClock(int n) { startClockShowing(n, QString()); }

void BoardModel::startClockShowing(int n, const QString& startText) {
    RoomSlot& s = slot(n);
    SlotView& v = editView(n);
    s.clockStart = minuteOf(now());
    s.elapsed = 0;
    s.clockRunning = 1;
    s.showElapsed = 1;
    v.startText = startText;
    v.elapsedText = hoursAndMinutes(0, 0);
    v.elapsedFontColor = Colors::White;
    viewChanged(n);
}

void BoardModel::showCheckoutTime(int n) {
    SlotView& v = editView(n);
    v.elapsedText = shownClockText();
    // A time of day, not a long stay.
    v.elapsedFontColor = Colors::White;
    slot(n).showElapsed = 0;
    viewChanged(n);
}

void BoardModel::showElapsedTime(int n) {
    RoomSlot& s = slot(n);
    s.showElapsed = 1;
    if (s.clockRunning != 1) return;
    s.elapsed = static_cast<qint32>(std::max<qint64>(0, minutesBetween(s.clockStart, now())));
    paintElapsed(n);
}

void BoardModel::paintElapsed(int n) {
    RoomSlot& s = slot(n);
    SlotView& v = editView(n);
    s.elapsedHours = s.elapsed / 60;
    s.elapsedMinutes = s.elapsed % 60;
    v.elapsedFontColor = s.elapsed > 180 ? Colors::Lime : Colors::White;
    v.elapsedText = hoursAndMinutes(s.elapsedHours, s.elapsedMinutes);
    viewChanged(n);
    if (s.terms.byRule || !v.owedText.isEmpty()) paintOwed(n);
}

void BoardModel::rebuildStayClocks() {
    const QDateTime t = now();
    for (int n = 1; n <= kSlots; ++n) {
        RoomSlot& s = slot(n);
        const bool finished = s.state == RoomState::Finished;
        // A file written before the board kept its clocks: a stay's clock
        // counts from the stay's start, a finished room's is off.
        if (!s.clockStart.isValid() && !finished && !s.stayStart.isEmpty()) {
            s.clockStart = s.stayStart.moment();
            // A stay whose start is damaged counts from now rather than
            // from a nonsense figure.
            if (!s.clockStart.isValid()) s.clockStart = minuteOf(t);
        }
        if (!s.clockStart.isValid()) {
            s.clockRunning = 0;
            continue;
        }
        SlotView& v = editView(n);
        s.clockRunning = 1;
        // After a check-out the box shows its time until the guest is back
        // or the room is cleaned, also while the guest is out.
        const bool showsCheckout = s.state == RoomState::CheckedOut ||
                                   s.state == RoomState::GuestOut ||
                                   (s.state == RoomState::Cleaning && s.guestOut);
        s.showElapsed = showsCheckout ? 0 : 1;
        s.elapsed = static_cast<qint32>(std::max<qint64>(0, minutesBetween(s.clockStart, t)));
        // A restored start shows its leading zeros (09:05).
        if (!finished) v.startText = s.clockStart.toString(QStringLiteral("HH:mm"));
        if (showsCheckout) v.elapsedText = shownClockTime(s.checkoutTime);
        viewChanged(n);
    }
}

void BoardModel::onSecondTick() {
    // A sound that failed on the player's thread shows within a second.
    if (!dueCalls.isEmpty() && !toldNoSound) checkDueCalls();
    if (highlightTicks != 0) {
        ++highlightTicks;
        if (highlightTicks > 5) {
            previousHighlightedSlot = highlightedSlot;
            unhighlight(highlightedSlot);
            highlightTicks = 0;
        }
    }
    const QDateTime t = now();
    clockHour = static_cast<quint16>(t.time().hour());
    clockMinute = static_cast<quint16>(t.time().minute());
    setClockTexts(t.toString(QStringLiteral("yyyy-MM-dd")) + weekdayName(t.date().dayOfWeek()),
                  t.toString(QStringLiteral("HH:mm:ss")));
}

void BoardModel::onMinuteTick() {
    if (purgeTables) purgeTables();
    recountStays();
    const QString nowMinute = now().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    const QDateTime t = now();
    for (int n = 1; n <= kSlots; ++n) {
        RoomSlot& s = slot(n);
        showIdCheck(n);
        if (s.clockRunning != 1) continue;
        s.elapsed = static_cast<qint32>(std::max<qint64>(0, minutesBetween(s.clockStart, t)));
        if (s.showElapsed == 1) paintElapsed(n);
    }
    ringMorningCalls(nowMinute);
    checkDueCalls();
    publish();
}

void BoardModel::ringMorningCalls(const QString& nowMinute) {
    // The calls that sound in one tick reach the file together.
    std::optional<Step> step;
    for (int n = 1; n <= kSlots; ++n) {
        const RoomSlot& s = slot(n);
        if (s.morningCall.isEmpty() || s.morningCallRung || s.morningCall > nowMinute) continue;
        if (!step) step.emplace(*this);
        ringMorningCall(n);
    }
}

void BoardModel::ringMorningCall(int n) {
    RoomSlot& s = slot(n);
    s.morningCallRung = true;
    ctx_.sound.play(ctx_.assets.path(QStringLiteral("Alram.wav")));
    SlotView& v = editView(n);
    v.startColor = Colors::Orange;
    v.callDue = true;
    viewChanged(n);
    saveMorningCallDone(n);
    dropDueCall(n);
    dueCalls.append({n, s.roomCaption(), s.morningCall, now(), false});
    saveDueCall(n);
    emit dueCallsChanged();
    checkDueCalls();
}

void BoardModel::dropDueCall(int n) {
    const auto gone = dueCalls.removeIf([n](const DueCall& c) { return c.slot == n; });
    if (gone == 0) return;
    saveDueCall(n);
    editView(n).callDue = false;
    viewChanged(n);
    emit dueCallsChanged();
}

void BoardModel::confirmMorningCall(int n) {
    const auto due = std::find_if(dueCalls.cbegin(), dueCalls.cend(),
                                  [n](const DueCall& c) { return c.slot == n; });
    if (due == dueCalls.cend()) return;
    const DueCall call = *due;
    const Step step(*this);
    logEvent(kCallConfirmed, call.room);
    recordAction(audit::Action::MorningCallConfirmed,
                 {{QStringLiteral("room"), call.room}, {QStringLiteral("call"), call.call}});
    dropDueCall(n);
}

// Run by the minute tick and at every ring: nothing here waits for anyone.
void BoardModel::checkDueCalls() {
    const QDateTime t = now();
    for (DueCall& c : dueCalls) {
        if (c.reportedUnconfirmed || c.rang.secsTo(t) < qint64(kUnconfirmedMinutes) * 60) continue;
        c.reportedUnconfirmed = true;
        const Step step(*this);
        saveDueCall(c.slot);
        logEvent(kCallUnconfirmed, c.room);
        recordAction(audit::Action::MorningCallUnconfirmed,
                     {{QStringLiteral("room"), c.room}, {QStringLiteral("call"), c.call}});
    }
    // The player finds out on its own thread that there is no device; the
    // line under the panels says so once, naming the calls that were silent.
    if (!dueCalls.isEmpty() && !toldNoSound && !ctx_.sound.hasDevice()) {
        toldNoSound = true;
        QStringList rooms;
        for (const DueCall& c : dueCalls) rooms << c.room + QStringLiteral("호 ") + c.call.mid(11);
        notify(QStringLiteral("소리 장치가 없어 모닝콜 소리가 나지 않습니다 (") +
               rooms.join(QStringLiteral(", ")) +
               QStringLiteral("). 스피커 연결을 확인해 주십시오"));
    }
}

namespace {
const QString kLogFile = QStringLiteral("eventlog.txt");
const QString kLogStamp = QStringLiteral("yyyy-MM-dd HH:mm:ss");
}  // namespace

// Every line also goes to eventlog.txt in the data directory ("stamp<TAB>
// room<TAB>word"), from which a restart takes the last day's lines back. It
// is a record for the eye, not a state of the board: a line lost to a power
// cut loses nothing else.
void BoardModel::logEvent(const QString& word, const QString& room) {
    const QDateTime t = now();
    log_.logEvent(word, room, t.toString(QStringLiteral("HH:mm:ss")));
    if (!dataDir.isEmpty()) {
        QFile file(dataDir + kLogFile);
        if (file.open(QIODevice::Append | QIODevice::Text))
            file.write((t.toString(kLogStamp) + QLatin1Char('\t') + room + QLatin1Char('\t') +
                        word + QLatin1Char('\n'))
                           .toUtf8());
    }
    emit logChanged();
}

void BoardModel::restoreLog() {
    QFile file(dataDir + kLogFile);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return;
    const QDateTime from = now().addDays(-1);
    QByteArray kept;
    const QList<QByteArray> lines = file.readAll().split('\n');
    file.close();
    for (const QByteArray& raw : lines) {
        const QStringList parts = QString::fromUtf8(raw).split(u'\t');
        if (parts.size() != 3) continue;
        const QDateTime at = QDateTime::fromString(parts[0], kLogStamp);
        if (!at.isValid() || at < from) continue;
        log_.restore(parts[2], parts[1], at.toString(QStringLiteral("HH:mm:ss")));
        kept += raw + '\n';
    }
    // The file keeps only what comes back, so that it never grows past a day.
    QSaveFile rewritten(dataDir + kLogFile);
    if (rewritten.open(QIODevice::WriteOnly)) {
        rewritten.write(kept);
        rewritten.commit();
    }
    emit logChanged();
}
