#pragma once

#include <QDialog>
#include <array>
#include <functional>

#include "money/Drawer.h"
#include "store/DrawerStore.h"

class Clock;
class Database;
class Dialogs;
class IniStore;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

// 근무 교대: the clerk going off counts the drawer, by denomination or as a typed total, and
// sees what it should hold and the difference; 교대 완료 records the handover (see
// DrawerStore). A payout (a supplier paid from the drawer) is recorded here too, with its
// reason. The window reads the drawer when it opens and after each payout.
class DrawerWindow : public QDialog {
    Q_OBJECT
public:
    struct Parts {
        Database& db;
        IniStore& ini;  // `CashTime`/`start`, `[Money] DrawerAlertWon`
        Clock& clock;
        Dialogs& dialogs;
        std::function<int()> signedInGrade;
    };
    explicit DrawerWindow(Parts parts, QWidget* parent = nullptr);

    // The count as typed now; an empty optional when the typed total is not a whole amount.
    std::optional<DrawerCount> count() const;

    QSpinBox* piecesBox(size_t denomination) const { return pieces_[denomination]; }
    QLineEdit* totalBox() const { return total_; }
    QLineEdit* clerkBox() const { return clerk_; }
    QLineEdit* payoutAmountBox() const { return payoutAmount_; }
    QLineEdit* payoutReasonBox() const { return payoutReason_; }
    QLabel* expectedLabel() const { return expected_; }
    QLabel* countedLabel() const { return counted_; }
    QLabel* differenceLabel() const { return difference_; }

    void recordPayout();
    // Asks for confirmation, records the handover and closes; false when nothing was recorded.
    bool handOver();

private:
    void reread();
    void recount();

    Parts parts_;
    DrawerStore store_;
    DrawerStore::Standing standing_;
    std::array<QSpinBox*, kDenominations.size()> pieces_{};
    QLineEdit* total_ = nullptr;
    QLineEdit* clerk_ = nullptr;
    QLineEdit* note_ = nullptr;
    QLineEdit* payoutAmount_ = nullptr;
    QLineEdit* payoutReason_ = nullptr;
    QLabel* since_ = nullptr;
    QLabel* movements_ = nullptr;
    QLabel* expected_ = nullptr;
    QLabel* counted_ = nullptr;
    QLabel* difference_ = nullptr;
};
