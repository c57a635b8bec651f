#pragma once

#include <QDialog>
#include <optional>
#include <vector>

#include "board/IdCheck.h"
#include "board/RoomRules.h"

class QLabel;
class QLineEdit;
class QPushButton;

// The room action popup: a question about one room, a button for each action
// the board offers for it (RoomRules' offeredActions) and 취 소. A button
// chooses its action and closes the popup; 취 소 and the close box choose
// nothing. For a running stay a second row records the guest's ID check in one
// click on its method, with the year of birth typed first if the clerk wishes
// (a year that is not one, from 1900 to `currentYear`, is refused in the popup).
// The popup changes nothing in the room itself.
class RoomActionPopup : public QDialog {
    Q_OBJECT
public:
    RoomActionPopup(const RoomOffer& offer, const QString& room, int currentYear,
                    QWidget* parent = nullptr);

    // The buttons left to right, 취 소 last.
    const std::vector<QPushButton*>& buttons() const { return buttons_; }
    // The ID check's method buttons in the order of kIdMethods; none when not offered.
    const std::vector<QPushButton*>& idButtons() const { return idButtons_; }
    QLineEdit* birthYearBox() const { return birthYear_; }
    QLabel* idMessage() const { return idMessage_; }
    QString prompt() const;
    std::optional<RoomAction> chosen() const { return chosen_; }
    std::optional<IdCheck> idCheck() const { return idCheck_; }

private:
    void addIdCheckRow(int currentYear);

    std::optional<RoomAction> chosen_;
    std::optional<IdCheck> idCheck_;
    std::vector<QPushButton*> buttons_;
    std::vector<QPushButton*> idButtons_;
    QLineEdit* birthYear_ = nullptr;
    QLabel* idMessage_ = nullptr;
    QString prompt_;
};
