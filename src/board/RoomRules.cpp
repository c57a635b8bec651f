/*
 * Decides what every room change does and when it happens. planChange turns a change into a plan
 * of effects. controllerChange maps controller event codes to changes. actionChange and actionKind
 * map popup actions to the change and kind that planChange takes. offeredActions lists the popup's
 * actions for each state, and confirmationQuestion phrases the question asked before a
 * cancellation or a change of kind. Each result depends only on the arguments. Nothing here reads
 * files or touches widgets; the caller carries the plan out.
 */
#include "board/RoomRules.h"

#include "settlement/NumberFormat.h"

namespace {
// Overnight gives the Overnight state; any other kind gives DayUse.
RoomState stayState(StayKind kind) {
    return kind == StayKind::Overnight ? RoomState::Overnight : RoomState::DayUse;
}
}  // namespace

// The popup and the kind button both write Comm "0". Only the controller writes "1", and only the
// kind button leaves the room number's colour alone.
SourceRules sourceRules(ChangeSource source) {
    switch (source) {
        case ChangeSource::Controller:
            return {QStringLiteral("1"), ChangeMark::Controller, false};
        case ChangeSource::Popup:
            return {QStringLiteral("0"), ChangeMark::Desk, true};
        // The stay kind button changes the kind, not who last looked after the room.
        case ChangeSource::KindButton:
            return {QStringLiteral("0"), ChangeMark::None, true};
    }
    return {};
}

// The plan starts as the room is now, with the source's Comm and mark, and each case overwrites
// only what its change affects. So a Convert of a Cleaning room keeps state Cleaning, and a
// CheckOut keeps the kind.
ChangePlan planChange(RoomChange change, ChangeSource source, const RoomSlot& room, StayKind kind) {
    const SourceRules by = sourceRules(source);
    ChangePlan p;
    p.state = room.state;
    p.kind = room.kind;
    p.guestOut = room.guestOut;
    p.historyComm = by.historyComm;
    p.mark = by.mark;
    // The end of a stay, whichever way it ends: the room is finished, ready
    // for a day-use guest; its clock shows how long it has been finished.
    const auto endStay = [&](LedgerChange ledger) {
        p.state = RoomState::Finished;
        p.kind = StayKind::DayUse;
        p.guestOut = false;
        p.ledger = ledger;
        p.clock = StayClockChange::StartFinished;
        p.endsStay = true;
        p.savesKind = true;
    };
    switch (change) {
        // Only a new stay opens a ledger row and sets startsStay, so `Time` becomes now.
        case RoomChange::StartStay:
            p.kind = kind;
            p.state = stayState(kind);
            p.guestOut = false;
            p.word = stayWord(kind);
            p.ledger = LedgerChange::Open;
            p.clock = StayClockChange::Start;
            p.startsStay = true;
            p.savesKind = true;
            p.sound = QStringLiteral("bell.wav");
            break;
        // The stay's start, ledger row and clock count are kept; only the elapsed time shows
        // again.
        case RoomChange::KeepStay:
            p.kind = kind;
            p.state = stayState(kind);
            p.guestOut = false;
            p.word = stayWord(kind) + QStringLiteral("유지");
            p.clock = StayClockChange::ShowElapsed;
            p.sound = QStringLiteral("bell.wav");
            break;
        // No clock change: the stay is timed from its old start. ledgerKind is the target kind.
        case RoomChange::Convert:
            p.kind = kind;
            // A room being cleaned or left keeps its state; only the kind of
            // its stay changes.
            if (room.state == RoomState::DayUse || room.state == RoomState::Overnight)
                p.state = stayState(kind);
            p.word = stayWord(kind) + QStringLiteral("전환");
            p.ledger = LedgerChange::Convert;
            p.ledgerKind = kind;
            p.savesKind = true;
            break;
        // A controller check-out during an absence leaves guestOut set, so a later controller
        // finish still shows 외출.
        case RoomChange::CheckOut:
            p.state = RoomState::CheckedOut;
            if (by.checkOutEndsGuestOut) p.guestOut = false;
            p.word = QStringLiteral("퇴실");
            p.clock = StayClockChange::ShowCheckout;
            p.checksOut = true;
            p.sound = QStringLiteral("Bell2.Wav");
            break;
        // This is reached from the popup and from a controller finish while guestOut is set. The
        // mark remains the source's even though Comm is forced to "0".
        case RoomChange::GuestOut:
            p.state = RoomState::GuestOut;
            p.guestOut = true;
            p.word = QStringLiteral("외출");
            // The absence is the desk's mark, also when the controller's
            // finish shows it again.
            p.historyComm = QStringLiteral("0");
            break;
        case RoomChange::Clean:
            p.state = RoomState::Cleaning;
            p.word = QStringLiteral("청소");
            // While the guest is out the clock goes on timing the stay.
            p.clock = room.guestOut ? StayClockChange::None : StayClockChange::Start;
            break;
        case RoomChange::Finish:
            endStay(LedgerChange::Finish);
            p.word = QStringLiteral("완료");
            break;
        // The cancelled kind comes from the state. The popup offers the two cancellations only in
        // the DayUse and Overnight states.
        case RoomChange::Cancel:
            p.ledgerKind =
                room.state == RoomState::Overnight ? StayKind::Overnight : StayKind::DayUse;
            endStay(LedgerChange::Cancel);
            p.word = stayWord(p.ledgerKind) + QStringLiteral("취소");
            break;
        // The log shows 완료 while the history row records 객실교체. The ledger row closes with the
        // room's current kind.
        case RoomChange::Move:
            p.ledgerKind = room.kind;
            endStay(LedgerChange::Move);
            p.word = QStringLiteral("완료");
            p.historyWord = QStringLiteral("객실교체");
            break;
    }
    // Only Move sets its own history word; every other change records the log's word.
    if (p.historyWord.isEmpty()) p.historyWord = p.word;
    return p;
}

// Taken starts a stay only on a finished room; in any other state the stay goes on. For example,
// code 6 on a CheckedOut room with guestOut set gives GuestOut, and on an Overnight room it gives
// nothing. A code outside the enumerators matches no case and gives no change.
std::optional<RoomChange> controllerChange(quint8 code, const RoomSlot& room) {
    const bool finished = room.state == RoomState::Finished;
    const bool stay = room.state == RoomState::DayUse || room.state == RoomState::Overnight;
    switch (static_cast<ControllerEvent>(code)) {
        case ControllerEvent::Taken:
            return finished ? RoomChange::StartStay : RoomChange::KeepStay;
        case ControllerEvent::CheckOut:
            if (finished) return std::nullopt;
            return RoomChange::CheckOut;
        case ControllerEvent::Cleaning:
            return RoomChange::Clean;
        case ControllerEvent::Finish:
            if (stay) return std::nullopt;
            return room.guestOut ? RoomChange::GuestOut : RoomChange::Finish;
        case ControllerEvent::DoorOpened:
        case ControllerEvent::DoorClosed:
            break;
    }
    return std::nullopt;
}

// Two-syllable captions carry a space between the syllables; four-syllable ones do not. A value
// outside the enum gives an empty caption.
QString actionCaption(RoomAction action) {
    switch (action) {
        case RoomAction::GoOut:
            return QStringLiteral("외 출");
        case RoomAction::DayUseGoesOn:
            return QStringLiteral("대실유지");
        case RoomAction::OvernightGoesOn:
            return QStringLiteral("숙박유지");
        case RoomAction::Clean:
            return QStringLiteral("청 소");
        case RoomAction::CheckOut:
            return QStringLiteral("퇴 실");
        case RoomAction::CancelDayUse:
            return QStringLiteral("대실취소");
        case RoomAction::CancelOvernight:
            return QStringLiteral("숙박취소");
        case RoomAction::Finish:
            return QStringLiteral("완 료");
        case RoomAction::StartDayUse:
            return QStringLiteral("대 실");
        case RoomAction::StartOvernight:
            return QStringLiteral("숙 박");
        case RoomAction::ToOvernight:
            return QStringLiteral("숙박전환");
        case RoomAction::ToDayUse:
            return QStringLiteral("대실전환");
        case RoomAction::MoveRoom:
            return QStringLiteral("객실교체");
        case RoomAction::ChangePrice:
            return QStringLiteral("요금변경");
    }
    return {};
}

// Paired actions share one change, told apart by actionKind. ChangePrice has no change of its own
// and falls through to the Finish at the end.
RoomChange actionChange(RoomAction action) {
    switch (action) {
        case RoomAction::GoOut:
            return RoomChange::GuestOut;
        case RoomAction::DayUseGoesOn:
        case RoomAction::OvernightGoesOn:
            return RoomChange::KeepStay;
        case RoomAction::Clean:
            return RoomChange::Clean;
        case RoomAction::CheckOut:
            return RoomChange::CheckOut;
        case RoomAction::CancelDayUse:
        case RoomAction::CancelOvernight:
            return RoomChange::Cancel;
        case RoomAction::Finish:
            return RoomChange::Finish;
        case RoomAction::StartDayUse:
        case RoomAction::StartOvernight:
            return RoomChange::StartStay;
        case RoomAction::ToOvernight:
        case RoomAction::ToDayUse:
            return RoomChange::Convert;
        case RoomAction::MoveRoom:
            return RoomChange::Move;
        case RoomAction::ChangePrice:
            break;
    }
    return RoomChange::Finish;
}

// Only the actions that name a kind set it; Clean, CheckOut, the cancellations and the rest keep
// `current`.
StayKind actionKind(RoomAction action, StayKind current) {
    switch (action) {
        case RoomAction::DayUseGoesOn:
        case RoomAction::StartDayUse:
        case RoomAction::ToDayUse:
            return StayKind::DayUse;
        case RoomAction::OvernightGoesOn:
        case RoomAction::StartOvernight:
        case RoomAction::ToOvernight:
            return StayKind::Overnight;
        default:
            return current;
    }
}

// A finished room offers only the start of its next stay's kind. Checked-out and guest-out rooms
// offer to go on with the kind they have. Every offer leaves idCheck false.
RoomOffer offeredActions(RoomState state, StayKind kind) {
    using A = RoomAction;
    const bool overnight = kind == StayKind::Overnight;
    const A goesOn = overnight ? A::OvernightGoesOn : A::DayUseGoesOn;
    switch (state) {
        case RoomState::Finished:
            if (overnight) return {QStringLiteral("]호 숙박입니까?"), {A::StartOvernight}};
            return {QStringLiteral("]호 대실입니까?"), {A::StartDayUse}};
        case RoomState::DayUse:
            return {QStringLiteral("]호의 대실사항을 선택하세요!"),
                    {A::CheckOut, A::CancelDayUse, A::ToOvernight}};
        case RoomState::Overnight:
            return {QStringLiteral("]호의 숙박사항을 선택하세요!"),
                    {A::CheckOut, A::CancelOvernight, A::ToDayUse}};
        case RoomState::Cleaning:
            return {QStringLiteral("]호의 청소사항을 선택하세요!"), {A::Finish}};
        case RoomState::CheckedOut:
            return {QStringLiteral("]호의 퇴실사항을 선택하세요!"),
                    {A::GoOut, goesOn, A::Clean, A::MoveRoom}};
        case RoomState::GuestOut:
            return {QStringLiteral("]호의 외출사항을 선택하세요 ?"), {A::CheckOut, goesOn}};
    }
    return {};
}

namespace {
// The kinds' words for the confirmation questions.
QString kindWord(StayKind kind) {
    return kind == StayKind::Overnight ? QStringLiteral("숙박") : QStringLiteral("대실");
}

// The fee as numberFormat shows it, followed by 원.
QString won(qint32 fee) { return numberFormat(QString::number(fee)) + QStringLiteral("원"); }

// The room's own fee for the kind.
qint32 feeOf(const RoomSlot& room, StayKind kind) {
    return kind == StayKind::Overnight ? room.overnightFee : room.dayUseFee;
}

}  // namespace

// Only a Cancel, and a Convert to a different kind, ask a question. Take room 101, running DayUse
// with fee 30000, converted to Overnight with fee 50000. The question reads "101호 대실 …원을 숙박 …원으로
// 바꾸시겠습니까?", with both fees shown as won() formats them.
QString confirmationQuestion(RoomChange change, const RoomSlot& room, StayKind kind) {
    // A stay with its open ledger row: from its start until the room is finished.
    if (room.state == RoomState::Finished || room.stayStart.isEmpty()) return {};
    const QString name = room.roomCaption() + QStringLiteral("호");
    if (change == RoomChange::Cancel)
        return QStringLiteral("%1 %2 %3을 취소하시겠습니까?\n취소한 요금은 정산에 들어가지 않습니다.")
            .arg(name, kindWord(room.kind), won(feeOf(room, room.kind)));
    if (change == RoomChange::Convert && kind != room.kind)
        return QStringLiteral("%1 %2 %3을 %4 %5으로 바꾸시겠습니까?")
            .arg(name, kindWord(room.kind), won(feeOf(room, room.kind)), kindWord(kind),
                 won(feeOf(room, kind)));
    return {};
}

// These are the same four actions whose changes can draw a question from confirmationQuestion.
bool needsCare(RoomAction action) {
    switch (action) {
        case RoomAction::CancelDayUse:
        case RoomAction::CancelOvernight:
        case RoomAction::ToOvernight:
        case RoomAction::ToDayUse:
            return true;
        default:
            return false;
    }
}
