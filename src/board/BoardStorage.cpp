// The board's persistence: restoring the slots from the room-state file, the
// savers of one slot value each, and the steps through which every change
// reaches the file and the database together (StepJournal), with the retry
// of a step that could not be written.
#include <QDir>

#include "board/BoardModel.h"
#include "board/StoredRoomState.h"
#include "platform/DeskLog.h"
#include "platform/Errors.h"
#include "store/Database.h"
#include "store/IdCheckTable.h"
#include "store/IniStore.h"
#include "store/RoomRecords.h"

// Does nothing until the database is open. Only two outcomes of StepJournal::recover leave a line
// in the desk log; any other outcome is silent.
void BoardModel::recoverLastStep() {
    if (!records_ || !records_->database().isOpen()) return;
    const StepJournal::Recovery done = StepJournal::recover(ini(), records_->database());
    if (done == StepJournal::Recovery::Finished)
        appendDeskLog(dataDir, now(), QStringLiteral("마지막 저장 단계를 기록에서 마쳤습니다"));
    if (done == StepJournal::Recovery::LeftAlone)
        appendDeskLog(dataDir, now(),
                      QStringLiteral("객실 상태 파일이 마지막 저장 뒤에 바뀌어 그대로 둡니다"));
}

namespace {
// Prefix of most per-slot keys: slot 7 is stored under "r7".
const QString kR = QStringLiteral("r");

// Each saver calls this first, so a slot that was never read from the file throws instead of
// overwriting its stored values with defaults.
void requireRestored(const BoardModel& board, int n) {
    if (!board.isRestored(n))
        throw TavolenError(QStringLiteral("%1번 객실은 복원되지 않아 저장하지 않았습니다").arg(n));
}
}  // namespace

void BoardModel::saveDoor(int n) {
    requireRestored(*this, n);
    const QString num = QString::number(n);
    storeValue(QStringLiteral("DoorStatus"), kR + num, QString::number(slot(n).doorOpen));
}

void BoardModel::saveKeyCode(int n) {
    requireRestored(*this, n);
    const QString num = QString::number(n);
    storeValue(QStringLiteral("RoomKey"), kR + num, QString::number(slot(n).keyCode));
}

void BoardModel::saveState(int n) {
    requireRestored(*this, n);
    const QString num = QString::number(n);
    storeValue(QStringLiteral("rStatus"), kR + num, storedText(slot(n).state));
}

void BoardModel::saveRoomName(int n) {
    requireRestored(*this, n);
    const QString num = QString::number(n);
    storeValue(QStringLiteral("Name"), QStringLiteral("LName") + num, slot(n).roomName);
}

void BoardModel::saveStayKind(int n) {
    requireRestored(*this, n);
    const QString num = QString::number(n);
    storeValue(QStringLiteral("Sleep"), kR + num, QString::number(storedValue(slot(n).kind)));
}

void BoardModel::saveCheckoutTime(int n) {
    requireRestored(*this, n);
    const QString num = QString::number(n);
    storeValue(QStringLiteral("TimeEnd"), kR + num, slot(n).checkoutTime);
}

void BoardModel::saveStayStart(int n) {
    requireRestored(*this, n);
    const QString num = QString::number(n);
    storeValue(QStringLiteral("Time"), kR + num, slot(n).stayStart.stored());
}

// The outer step makes both fee values part of one step, rather than each storeValue call forming
// a step of its own.
void BoardModel::saveFees(int n) {
    requireRestored(*this, n);
    const QString num = QString::number(n);
    const Step step(*this);
    storeValue(QStringLiteral("Money"), QStringLiteral("rs") + num,
               QString::number(slot(n).overnightFee));
    storeValue(QStringLiteral("Money"), QStringLiteral("rd") + num,
               QString::number(slot(n).dayUseFee));
}

void BoardModel::saveMorningCall(int n) {
    requireRestored(*this, n);
    storeValue(QStringLiteral("alram"), kR + QString::number(n), slot(n).morningCall);
}

void BoardModel::saveMemo(int n) {
    requireRestored(*this, n);
    storeValue(QStringLiteral("Memo"), kR + QString::number(n), view(n).hint);
}

void BoardModel::saveOutMark(int n) {
    requireRestored(*this, n);
    storeValue(QStringLiteral("OutMark"), kR + QString::number(n),
               slot(n).guestOut ? QStringLiteral("1") : QStringLiteral("0"));
}

void BoardModel::saveRepeatKey(int n) {
    requireRestored(*this, n);
    storeValue(QStringLiteral("LastEvent"), kR + QString::number(n), slot(n).repeatKey);
}

void BoardModel::saveChangedBy(int n) {
    requireRestored(*this, n);
    storeValue(QStringLiteral("ChangedBy"), kR + QString::number(n), storedText(slot(n).changedBy));
}

void BoardModel::saveClockStart(int n) {
    requireRestored(*this, n);
    const QDateTime& start = slot(n).clockStart;
    storeValue(QStringLiteral("ClockStart"), kR + QString::number(n),
               start.isValid() ? stampText(start) : QString());
}

// Nothing is written until the call has rung. The stored value is the call's own time, which
// restoreOwnKeys compares with the slot's current morning call, so a mark left from an earlier
// call does not count.
void BoardModel::saveMorningCallDone(int n) {
    requireRestored(*this, n);
    const RoomSlot& s = slot(n);
    if (!s.morningCallRung) return;
    storeValue(s.morningCallMissed ? QStringLiteral("AlramMissed") : QStringLiteral("AlramRung"),
               kR + QString::number(n), s.morningCall);
}

// Blanks the six keys the board keeps for itself. With OutMark empty, the next restore derives the
// out mark from the room state again.
void BoardModel::forgetOwnKeys(int n) {
    requireRestored(*this, n);
    for (const char* section :
         {"OutMark", "LastEvent", "ChangedBy", "ClockStart", "AlramRung", "AlramMissed"})
        storeValue(QString::fromLatin1(section), kR + QString::number(n), QString());
}

// ini() is called only for its throw. Every value goes through the journal inside a step, never
// straight to the file.
void BoardModel::storeValue(const QString& section, const QString& key, const QString& value) {
    ini();  // raises when there is no file to store into
    const Step step(*this);
    journal_.setValue(section, key, value);
}

// When writing waits for the paint, the paint-wait timer starts only if something is pending and
// the timer is not already running. The snapshot is published in both branches.
void BoardModel::endStep() {
    if (!writeAfterPaint_) {
        writeStep();
    } else if (journal_.hasPending() && !paintWait_.isActive()) {
        paintWait_.start();
    }
    publish();
}

// writeQueued_ keeps several paints in a row from queuing more than one write.
void BoardModel::painted() {
    if (writeQueued_ || !journal_.hasPending()) return;
    writeQueued_ = true;
    // Queued, so that what the paint itself queued (the flush to the screen)
    // goes first.
    QMetaObject::invokeMethod(
        this,
        [this] {
            writeQueued_ = false;
            writeStep();
        },
        Qt::QueuedConnection);
}

// Each refused statement becomes its own notice. On success, the retry timer stops and a storage
// warning is cleared and logged only if one was showing.
void BoardModel::writeStep() {
    paintWait_.stop();
    if (!journal_.hasPending()) return;
    const StepOutcome outcome = journal_.flush();
    for (const QString& refused : outcome.refused) notify(refused);
    if (outcome.written) {
        retryTimer_.stop();
        if (storageWarning_.isEmpty()) return;
        storageWarning_.clear();
        appendDeskLog(dataDir, now(), QStringLiteral("저장이 다시 됩니다"));
        emit noticeChanged();
        return;
    }
    // The warning is logged and signalled only when its text changes, so retries that keep failing
    // with the same error do not flood the desk log.
    const QString warning = QStringLiteral("⚠ 저장 실패, 다시 시도 중: ") + outcome.error;
    if (warning != storageWarning_) {
        storageWarning_ = warning;
        appendDeskLog(dataDir, now(), warning);
        emit noticeChanged();
    }
    // The running retry timer is left alone, so its interval is not restarted by every failed
    // write.
    if (!retryTimer_.isActive()) retryTimer_.start();
}

void BoardModel::notify(const QString& text) {
    // During start-up, notices are gathered in startUpFailures_ instead of replacing the message
    // line.
    if (startingUp_) {
        startUpFailures_.append(text);
        return;
    }
    notice_ = now().toString(QStringLiteral("HH:mm ")) + text;
    ++noticeCount_;
    appendDeskLog(dataDir, now(), text);
    emit noticeChanged();
}

void BoardModel::restoreOwnKeys(const IniStore::Snapshot& store, int n) {
    RoomSlot& s = slot(n);
    const QString key = kR + QString::number(n);
    // A file written before the board kept the mark: a guest shown out is out.
    const QString outMark = store.readString(QStringLiteral("OutMark"), key, QString());
    // Empty OutMark falls back to the state; "1" means out; any other non-empty value means not
    // out.
    s.guestOut = outMark.isEmpty() ? s.state == RoomState::GuestOut : outMark == QLatin1String("1");
    // The mark belongs to a stay; a finished room has none.
    if (s.state == RoomState::Finished) s.guestOut = false;
    s.repeatKey = store.readString(QStringLiteral("LastEvent"), key, QString());
    s.changedBy = markFromStored(store.readString(QStringLiteral("ChangedBy"), key, QString()));
    if (!s.morningCall.isEmpty()) {
        // A missed call also counts as rung, so the call is not rung again.
        s.morningCallMissed =
            store.readString(QStringLiteral("AlramMissed"), key, QString()) == s.morningCall;
        s.morningCallRung =
            s.morningCallMissed ||
            store.readString(QStringLiteral("AlramRung"), key, QString()) == s.morningCall;
    }
    // A clock never starts before its stay: an earlier one is left from
    // another stay, and the stay's own start is taken instead.
    const QDateTime clock =
        momentOfStamp(store.readString(QStringLiteral("ClockStart"), key, QString()));
    const QDateTime stay = s.stayStart.moment();
    // A clock of 10:00 for a stay starting at 11:00 is dropped. If the stay has no valid start,
    // any valid clock is kept.
    s.clockStart = clock.isValid() && !(stay.isValid() && clock < stay) ? clock : QDateTime();
}

void BoardModel::restoreSlots() {
    // One reading of the file for the whole restore: every value comes from
    // the same moment of the file, and the board starts quickly.
    const IniStore::Snapshot store = ini().snapshot();
    QStringList unknown;
    // The running stays' ID checks are kept in the database.
    QSet<QString> checked;
    // If the ID-check table cannot be read, the restore goes on with no slot marked as checked.
    if (records_ && records_->database().isOpen()) {
        try {
            checked = idCheckTable::checked(records_->database().connection());
        } catch (const std::exception& e) {
            notify(QStringLiteral("신분 확인 기록을 읽을 수 없습니다: ") + errorText(e));
        }
    }
    idCheckMinutes = ::idCheckMinutes(store.readInteger(
        QStringLiteral("Guest"), QStringLiteral("IdCheckMinutes"), kDefaultIdCheckMinutes));
    for (int n = 1; n <= kSlots; ++n) {
        const QString num = QString::number(n);
        const QString key = kR + num;
        RoomSlot& s = slot(n);
        // A room without a stored name is named after its slot number.
        s.roomName = store.readString(QStringLiteral("Name"), QStringLiteral("LName") + num, num);
        s.hasPanel = static_cast<quint8>(
            store.readInteger(QStringLiteral("Panel"), QStringLiteral("P") + num, 0));
        const QString label = store.readString(QStringLiteral("rStatus"), key, QString());
        const std::optional<RoomState> state = stateFromStored(label);
        if (!state) unknown.append(QStringLiteral("%1번 \"%2\"").arg(n).arg(label));
        // An unknown state label restores as Finished and is named in the single notice at the
        // end.
        s.state = state.value_or(RoomState::Finished);
        s.kind = kindFromStored(store.readInteger(QStringLiteral("Sleep"), key, 0));
        s.stayStart =
            StayTime::fromStored(store.readString(QStringLiteral("Time"), key, QString()));
        s.checkoutTime = store.readString(QStringLiteral("TimeEnd"), key, QString());
        // A missing fee keeps the value the slot already had.
        s.overnightFee =
            store.readInteger(QStringLiteral("Money"), QStringLiteral("rs") + num, s.overnightFee);
        s.dayUseFee =
            store.readInteger(QStringLiteral("Money"), QStringLiteral("rd") + num, s.dayUseFee);
        s.morningCall = store.readString(QStringLiteral("Alram"), key, QString());
        views_[index(n)].hint = store.readString(QStringLiteral("Memo"), key, QString());
        s.keyCode = static_cast<quint16>(store.readInteger(QStringLiteral("RoomKey"), key, 0));
        s.doorOpen = static_cast<quint8>(store.readInteger(QStringLiteral("DoorStatus"), key, 0));
        restoreOwnKeys(store, n);
        // Only a slot with a stay start can be checked, and only if its room and stay key are in
        // the set read from the database.
        s.idChecked = !s.stayStart.isEmpty() &&
                      checked.contains(idCheckTable::key(s.roomCaption(), s.stayStart.stamp()));
        // Marks the slot restored; only from here on do the savers accept writes for it.
        restored_.set(index(n));
        emit slotChanged(n);
    }
    // A missing SaveMonth counts as 1 month.
    ledgerMonths = store.readInteger(QStringLiteral("CashTime"), QStringLiteral("SaveMonth"), 1);
    left_.businessName =
        store.readString(QStringLiteral("Motel"), QStringLiteral("CoName"), QString());
    storedDayUseCount = store.readInteger(QStringLiteral("Motel"), QStringLiteral("RestCnt"), 0);
    storedOvernightCount =
        store.readInteger(QStringLiteral("Motel"), QStringLiteral("SleepCnt"), 0);
    emit leftChanged();
    // Shown ready until the room's next change writes a state the board knows.
    if (!unknown.isEmpty())
        notify(QStringLiteral("객실 상태를 알 수 없어 완료로 보입니다: ") +
               unknown.join(QStringLiteral(", ")));
}
