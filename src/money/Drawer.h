#pragma once

#include <QDateTime>
#include <QString>
#include <QtGlobal>
#include <array>
#include <optional>
#include <vector>

#include "money/Payment.h"

// The cash drawer between two handovers. At a handover the clerk going off counts the drawer;
// what it should hold is the float counted at the last handover, plus the cash taken since,
// less cash given back and the payouts made from it (a supplier paid at the door), each with
// its reason. The difference is what was counted less what was expected: negative when the
// drawer is short.

// The notes and coins counted, largest first.
inline constexpr std::array<qint64, 6> kDenominations = {50000, 10000, 5000, 1000, 500, 100};

// A count by denomination (pieces[i] of kDenominations[i]), or a total typed as it is.
struct DrawerCount {
    std::array<int, kDenominations.size()> pieces{};
    std::optional<qint64> typedTotal;

    qint64 total() const;
    // Why the count cannot be taken (a negative number of pieces or total), or empty.
    QString problem() const;
};

// Cash taken out of the drawer for something other than a stay.
struct DrawerPayout {
    qint64 id = 0;
    QDateTime at;
    qint64 amount = 0;  // won, positive
    QString reason;
    int grade = 0;
};
// Why a payout cannot be recorded (no amount, no reason), or empty.
QString payoutProblem(qint64 amount, const QString& reason);

// What the drawer should hold and how that figure came about.
struct DrawerExpectation {
    qint64 openingFloat = 0;  // counted at the last handover
    qint64 cashIn = 0;        // cash payments since
    qint64 cashRefunds = 0;   // cash given back since, as a positive amount
    qint64 payouts = 0;       // payouts since
    int paymentCount = 0;
    int payoutCount = 0;

    qint64 expected() const { return openingFloat + cashIn - cashRefunds - payouts; }
};

// Adds up the drawer's movements: of `payments` only cash counts (a card or an app payment
// never enters the drawer). The caller picks the payments and payouts since the last
// handover.
DrawerExpectation expectDrawer(qint64 openingFloat, const std::vector<Payment>& payments,
                               const std::vector<DrawerPayout>& payouts);

// A difference above this, either way, is told to the owner (`[Money] DrawerAlertWon`).
inline constexpr qint64 kDefaultDrawerAlertWon = 10000;
bool drawerDifferenceAlerts(qint64 difference, qint64 alertWon);

// "부족 12,000원", "초과 3,000원", "차액 없음"
QString differenceText(qint64 difference);
