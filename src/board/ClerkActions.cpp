#include "board/ClerkActions.h"

#include "board/BoardModel.h"
#include "platform/Errors.h"
#include "store/Database.h"
#include "store/Query.h"

namespace {

template <typename Action>
void guarded(BoardModel& board, Action&& action) {
    try {
        action();
    } catch (const std::exception& e) {
        board.showError(errorText(e));
    }
}
}  // namespace

ClerkActions::ClerkActions(BoardModel& board, Database& db, RoomModalWindows& windows)
    : board_(board), db_(db), windows_(windows) {}

// ---- the state label ---------------------------------------------------

void ClerkActions::onStateLabelClicked(int n) {
    guarded(board_, [&] {
        const RoomSlot& s = board_.slot(n);
        if (!s.hasRoom()) return;
        const QString room = s.roomCaption();
        const StayTime stay = s.stayStart;
        const auto offerFor = [](const RoomSlot& slot) {
            RoomOffer offer = offeredActions(slot.state, slot.kind);
            offer.idCheck = canCheckId(slot);
            return offer;
        };
        const RoomOffer offer = offerFor(s);
        // The room's last stay and what is open of it, as the ledger holds it now.
        PaymentAsk ask;
        try {
            const BoardModel::StayAccount account = board_.stayAccount(n);
            ask = {account.hasStay, account.open(), account.paid()};
            if (account.hasStay) board_.showOpenAmount(n, account.open());
        } catch (const std::exception&) {
            // Without the payments the popup offers the actions alone.
        }
        const PopupAnswer choice = windows_.runPopup(offer, room, ask);
        if (choice.payment) {
            // The stay paid for must still be the room's.
            const RoomSlot& now = board_.slot(n);
            if (now.roomCaption() != room || now.stayStart != stay) {
                board_.showInfo(QStringLiteral("%1호의 투숙이 바뀌어 결제를 기록하지 않았습니다. "
                                               "다시 선택하여 주십시오")
                                    .arg(room));
                return;
            }
            const PaymentChoice& p = *choice.payment;
            const QString refused =
                board_.recordPayment(n, p.method, p.amount, p.approval, p.reason);
            if (!refused.isEmpty()) board_.showError(refused);
            return;
        }
        if (!choice.action && !choice.idCheck) return;
        if (choice.action == RoomAction::ChangePrice) {
            changePrice(n);
            return;
        }
        // Reports and ticks ran while the popup was open. A choice made for a
        // state the room no longer has (a stay the controller started, a
        // check-out it reported) would open a second ledger row or close the
        // stay wrongly: the clerk chooses again from what the board shows now.
        // A check belongs to the stay the popup was opened for.
        const RoomSlot& now = board_.slot(n);
        if (now.roomCaption() != room || offerFor(now) != offer ||
            (choice.idCheck && now.stayStart != stay)) {
            board_.showInfo(QStringLiteral("%1호의 상태가 바뀌어 선택하신 작업을 하지 않았습니다. "
                                           "다시 선택하여 주십시오")
                                .arg(room));
            return;
        }
        if (choice.idCheck) {
            const BoardModel::Step step(board_);
            board_.recordIdCheck(n, *choice.idCheck);
            return;
        }
        const RoomChange change = actionChange(*choice.action);
        const StayKind kind = actionKind(*choice.action, now.kind);
        if (!confirmed(n, change, kind)) return;
        // The action is one step on disk, written when it ends, also when it
        // ends early; the popup is outside it, so that the reports taken
        // meanwhile are written at once.
        const BoardModel::Step step(board_);
        board_.changeRoom(n, change, ChangeSource::Popup, kind);
    });
}

// A running stay is cancelled or repriced only once the clerk has said yes
// to the room and the amounts. While the question is open reports may come:
// a room that changed meanwhile is left as it now is.
bool ClerkActions::confirmed(int n, RoomChange change, StayKind kind) {
    const RoomSlot before = board_.slot(n);
    const QString question = confirmationQuestion(change, before, kind);
    if (question.isEmpty()) return true;
    if (!board_.askYesNo(question)) return false;
    const RoomSlot& now = board_.slot(n);
    if (now.state != before.state || now.kind != before.kind ||
        now.roomCaption() != before.roomCaption()) {
        board_.showInfo(QStringLiteral("%1호의 상태가 바뀌어 선택하신 작업을 하지 않았습니다. "
                                       "다시 선택하여 주십시오")
                            .arg(before.roomCaption()));
        return false;
    }
    return true;
}

void ClerkActions::changePrice(int n) {
    const QString room = board_.slot(n).roomCaption();
    const QString stay = board_.slot(n).stayStart.stamp();
    if (board_.context().session.grade < 2) {
        board_.showInfo(QStringLiteral("요금 변경은 2등급 이상으로 로그인하여야 합니다"));
        return;
    }
    const auto change = windows_.runPriceChange(room, board_.stayPriceNow(n).terms.base);
    if (!change) return;
    // The stay may have ended or changed room while the window was open.
    if (board_.slot(n).roomCaption() != room || board_.slot(n).stayStart.stamp() != stay) {
        board_.showInfo(
            QStringLiteral("%1호의 투숙이 바뀌어 요금을 변경하지 않았습니다").arg(room));
        return;
    }
    if (change->reason.trimmed().isEmpty()) {
        board_.showInfo(QStringLiteral("요금 변경의 사유를 적어 주십시오"));
        return;
    }
    const BoardModel::Step step(board_);
    board_.overrideStayPrice(n, change->amount, change->reason.trimmed());
}

// ---- the stay kind button ----------------------------------------------

void ClerkActions::toggleStayKind(int n) {
    guarded(board_, [&] {
        const StayKind other = board_.slot(n).kind == StayKind::Overnight ? StayKind::DayUse
                                                                         : StayKind::Overnight;
        if (!confirmed(n, RoomChange::Convert, other)) return;
        const BoardModel::Step step(board_);
        RoomSlot& s = board_.slot(n);
        if (s.state != RoomState::Finished) {
            board_.changeRoom(n, RoomChange::Convert, ChangeSource::KindButton, other);
            return;
        }
        // A finished room only learns the kind of its next stay.
        s.kind = other;
        board_.saveStayKind(n);
        board_.showState(n);
    });
}

// ---- the room number button --------------------------------------------

void ClerkActions::onRoomButtonClicked(int n) {
    guarded(board_, [&] {
        const QString room = board_.slot(n).roomCaption();
        openHistory(room);
        const RoomSetupResult result = windows_.runRoomSetup(n, room, db_.historyQuery());
        const BoardModel::Step step(board_);

        if (result.resetRequested) {
            board_.recordAction(audit::Action::RoomSetupSaved, {{QStringLiteral("reset"), room}});
            resetRoom(n);
            return;
        }
        RoomSlot& s = board_.slot(n);
        // The trail keeps each value the setup changed, old and new.
        const QString num = QString::number(n);
        QList<IniStore::Change> changes;
        if (RoomSlot::isNewRoomNumber(result.newRoomName))
            changes += {{QStringLiteral("Name"), QStringLiteral("LName") + num, result.newRoomName},
                        {QStringLiteral("RoomKey"), QStringLiteral("r") + num,
                         QString::number(result.newKeyCode)}};
        if (result.feesSaved)
            changes += {{QStringLiteral("Money"), QStringLiteral("rs") + num,
                         QString::number(s.overnightFee)},
                        {QStringLiteral("Money"), QStringLiteral("rd") + num,
                         QString::number(s.dayUseFee)}};
        const QStringList before = board_.storedValues(changes);
        if (RoomSlot::isNewRoomNumber(result.newRoomName)) {
            const QString oldRoom = s.roomCaption();
            s.roomName = result.newRoomName;
            board_.showRoomNumber(n);
            board_.saveRoomName(n);
            s.keyCode = static_cast<quint16>(result.newKeyCode);
            board_.saveKeyCode(n);
            // The running stay's row is found by the room's number: it takes
            // the new one, or its end would never find it.
            if (!s.stayStart.isEmpty()) board_.renumberLedgerRow(n, oldRoom);
        }
        if (result.feesSaved) board_.saveFees(n);
        board_.recordSettings(audit::Action::RoomSetupSaved, changes, before);
    });
}

void ClerkActions::openHistory(const QString& room) {
    Query& q = db_.historyQuery();
    q.clear();
    q.addLine(QStringLiteral(R"(Select * From "Room.db")"));
    q.addLine(QStringLiteral("Where RoomNum = :N1"));
    q.addLine(room != RoomSlot::noRoomCaption()
                  ? QStringLiteral("ORDER By RoomNum ASC, SDate DESC, STime DESC")
                  : QStringLiteral("Order By SDate, STime ASC"));
    q.bind(QStringLiteral("N1"), room);
    q.open();
}

void ClerkActions::resetRoom(int n) {
    RoomSlot& s = board_.slot(n);
    const QString num = QString::number(n);

    board_.dropDueCall(n);
    // Everything of the room goes but its panel.
    const quint8 hasPanel = s.hasPanel;
    s = RoomSlot{};
    s.roomName = num;
    s.hasPanel = hasPanel;

    board_.showRoomNumber(n);
    board_.showState(n);
    // The panel shows what the file keeps, as it will after a restart.
    SlotView& v = board_.editView(n);
    v.startText.clear();
    v.startColor = Colors::Black;
    v.elapsedText.clear();
    v.elapsedFontColor = Colors::White;
    v.doorImage.clear();
    v.hint.clear();
    v.buttonFontColor = SlotView{}.buttonFontColor;
    board_.viewChanged(n);

    // The file forgets the room's state label (a finished room with no label).
    const QString key = QStringLiteral("r") + num;
    board_.saveRoomName(n);
    board_.storeValue(QStringLiteral("rStatus"), key, QString());
    board_.saveStayKind(n);
    board_.storeValue(QStringLiteral("RoomKey"), key, QString());
    board_.storeValue(QStringLiteral("TimeEnd"), key, QString());
    board_.storeValue(QStringLiteral("Money"), QStringLiteral("rd") + num, QString());
    board_.storeValue(QStringLiteral("Money"), QStringLiteral("rs") + num, QString());
    board_.storeValue(QStringLiteral("Time"), key, QString());
    board_.storeValue(QStringLiteral("DoorStatus"), key, QString());
    board_.storeValue(QStringLiteral("Alram"), key, QString());
    board_.storeValue(QStringLiteral("Memo"), key, QString());
    board_.forgetOwnKeys(n);
}
