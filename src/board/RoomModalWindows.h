#pragma once

#include <QString>
#include <QtGlobal>
#include <optional>

#include "board/IdCheck.h"
#include "board/RoomRules.h"
#include "money/Payment.h"

class Query;

// What the room setup changed: the room's number and key code, the fees
// (already in the slot), or a reset of the whole room.
struct RoomSetupResult {
    bool resetRequested = false;
    QString newRoomName;  // empty when the number was not saved
    int newKeyCode = 0;   // key number + 128, 0 for none
    bool feesSaved = false;
};

// What the clerk chose in the room action popup: an action, or the guest's ID check; neither
// when the popup was cancelled or closed.
struct PopupChoice {
    PopupChoice() = default;
    // An action, or none.
    PopupChoice(std::optional<RoomAction> chosen) : action(chosen) {}  // NOLINT: implicit
    PopupChoice(std::optional<RoomAction> chosen, std::optional<IdCheck> check)
        : action(chosen), idCheck(check) {}
    std::optional<RoomAction> action;
    std::optional<IdCheck> idCheck;
};

// What the popup offers for paying the room's last stay: its 미수 filled in as the amount, and
// what was paid so far (a refund may not take back more).
struct PaymentAsk {
    bool hasStay = false;
    qint64 open = 0;
    qint64 paid = 0;
};

// A payment the clerk entered in the popup: a method's button pressed with the amount shown.
struct PaymentChoice {
    PayMethod method = PayMethod::Cash;
    qint64 amount = 0;  // whole won; negative for a refund
    QString approval;   // the card terminal's approval number, optional
    QString reason;     // required for a refund
};

struct PopupAnswer {
    std::optional<RoomAction> action;
    std::optional<PaymentChoice> payment;
    std::optional<IdCheck> idCheck;
};

// The interface to the modal windows that the clerk opens over a room:
// ModalWindows (app/) shows the real ones, tests script the answers. While one
// is shown the event loop runs on, so controller reports and ticks may change
// the room meanwhile.
class RoomModalWindows {
public:
    virtual ~RoomModalWindows() = default;
    // The room action popup offering `offer` for `room`; the clerk's choice.
    virtual PopupChoice runPopup(const RoomOffer& offer, const QString& room) = 0;
    // The same popup with a payment line for the room's last stay; a window without one
    // offers the actions and the ID check alone.
    virtual PopupAnswer runPopup(const RoomOffer& offer, const QString& room,
                                 const PaymentAsk& pay) {
        (void)pay;
        const PopupChoice choice = runPopup(offer, room);
        return {choice.action, std::nullopt, choice.idCheck};
    }
    // The room setup of slot `slot` showing `room` ("호수" for a slot
    // without a room), with the room's history open on `history`.
    virtual RoomSetupResult runRoomSetup(int slot, const QString& room, Query& history) = 0;
    // The clerk's own price for the running stay of `room`, now `current` won: the new amount
    // and the reason, none when cancelled.
    struct PriceChange {
        qint64 amount = 0;
        QString reason;
    };
    virtual std::optional<PriceChange> runPriceChange(const QString& room, qint64 current) {
        (void)room;
        (void)current;
        return std::nullopt;
    }
};
