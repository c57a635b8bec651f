#pragma once

#include <QDialog>
#include <optional>
#include <vector>

#include "board/IdCheck.h"
#include "board/RoomModalWindows.h"
#include "board/RoomRules.h"

class QLabel;
class QLineEdit;
class QPushButton;

// The room action popup: a question about one room, a button for each action
// the board offers for it (RoomRules' offeredActions) and 취 소. A button
// chooses its action and closes the popup; 취 소 and the close box choose
// nothing. For a running stay a row records the guest's ID check in one
// click on its method, with the year of birth typed first if the clerk wishes
// (a year that is not one, from 1900 to `currentYear`, is refused in the popup).
// The popup changes nothing in the room itself.
//
// With a stay to pay towards, a payment line below: the amount (the stay's 미수 filled in,
// editable for a split or a refund), the card approval number, a reason (for a refund) and a
// button per method. A method's button takes the payment and closes the popup; an amount that
// is not whole won, or a refund without a reason or above what was paid, is said on the line
// and the popup stays open with what was typed.
class RoomActionPopup : public QDialog {
    Q_OBJECT
public:
    RoomActionPopup(const RoomOffer& offer, const QString& room, QWidget* parent = nullptr,
                    const PaymentAsk& payment = {});
    RoomActionPopup(const RoomOffer& offer, const QString& room, int currentYear,
                    QWidget* parent = nullptr, const PaymentAsk& payment = {});

    // The buttons left to right, 취 소 last.
    const std::vector<QPushButton*>& buttons() const { return buttons_; }
    // The ID check's method buttons in the order of kIdMethods; none when not offered.
    const std::vector<QPushButton*>& idButtons() const { return idButtons_; }
    QLineEdit* birthYearBox() const { return birthYear_; }
    QLabel* idMessage() const { return idMessage_; }
    QString prompt() const;
    std::optional<RoomAction> chosen() const { return chosen_; }
    std::optional<IdCheck> idCheck() const { return idCheck_; }
    // The room's memo, on a line under the buttons; none for an empty one.
    void setMemo(const QString& memo);
    QString memo() const;

    std::optional<PaymentChoice> payment() const { return payment_; }

    // The payment line; null without a stay to pay towards.
    QLineEdit* amountBox() const { return amount_; }
    QLineEdit* approvalBox() const { return approval_; }
    QLineEdit* reasonBox() const { return reason_; }
    QPushButton* methodButton(PayMethod method) const;
    QString paymentError() const;
    // Adds 요금변경 beside the question, for a room whose stay runs; it chooses
    // RoomAction::ChangePrice.
    void offerPriceChange();

private:
    int addRow(int rowHeight);
    void addIdCheckRow(int currentYear);
    void addPaymentRow();
    void pay(PayMethod method);

    std::optional<RoomAction> chosen_;
    std::optional<IdCheck> idCheck_;
    int nextRowTop_ = 108;
    std::optional<PaymentChoice> payment_;
    PaymentAsk ask_;
    QLineEdit* amount_ = nullptr;
    QLineEdit* approval_ = nullptr;
    QLineEdit* reason_ = nullptr;
    QLabel* payError_ = nullptr;
    std::vector<QPushButton*> methodButtons_;
    std::vector<QPushButton*> buttons_;
    std::vector<QPushButton*> idButtons_;
    QLineEdit* birthYear_ = nullptr;
    QLabel* idMessage_ = nullptr;
    QString prompt_;
    class QLabel* memo_ = nullptr;
};
