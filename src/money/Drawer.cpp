/*
 * Turns a drawer count into a total, checks counts and payouts, and adds up what the drawer should
 * hold from cash payments, refunds and payouts; drawerDifferenceAlerts and differenceText then
 * judge and word the difference between the count and that figure.
 */
#include "money/Drawer.h"

#include "money/WonText.h"

qint64 DrawerCount::total() const {
    // A typed total wins over the pieces; otherwise e.g. 2 of 50,000 and 3 of 1,000 give 103,000.
    if (typedTotal) return *typedTotal;
    qint64 sum = 0;
    for (size_t i = 0; i < kDenominations.size(); ++i) sum += kDenominations[i] * pieces[i];
    return sum;
}

QString DrawerCount::problem() const {
    if (typedTotal) {
        if (*typedTotal < 0) return QStringLiteral("금액은 0원 이상이어야 합니다");
        return QString();
    }
    // Only the first negative denomination, largest first, is reported.
    for (size_t i = 0; i < kDenominations.size(); ++i)
        if (pieces[i] < 0)
            return QStringLiteral("%1원의 개수는 0 이상이어야 합니다")
                .arg(wonText(kDenominations[i]));
    return QString();
}

QString payoutProblem(qint64 amount, const QString& reason) {
    if (amount <= 0) return QStringLiteral("지출 금액을 입력하십시오");
    if (reason.trimmed().isEmpty()) return QStringLiteral("지출 사유를 입력하십시오");
    return QString();
}

DrawerExpectation expectDrawer(qint64 openingFloat, const std::vector<Payment>& payments,
                               const std::vector<DrawerPayout>& payouts) {
    DrawerExpectation e;
    e.openingFloat = openingFloat;
    for (const Payment& p : payments) {
        if (p.method != PayMethod::Cash) continue;
        // A refund of -5,000 adds 5,000 to cashRefunds; paymentCount counts refunds as well as
        // payments.
        if (p.amount >= 0)
            e.cashIn += p.amount;
        else
            e.cashRefunds -= p.amount;
        ++e.paymentCount;
    }
    for (const DrawerPayout& payout : payouts) {
        e.payouts += payout.amount;
        ++e.payoutCount;
    }
    return e;
}

bool drawerDifferenceAlerts(qint64 difference, qint64 alertWon) {
    // Strictly above: with the default 10,000, a drawer short by exactly 10,000 raises no alert.
    const qint64 size = difference < 0 ? -difference : difference;
    return size > alertWon;
}

QString differenceText(qint64 difference) {
    if (difference == 0) return QStringLiteral("차액 없음");
    // Negative means short, so -12,000 reads as a shortfall of 12,000.
    if (difference < 0)
        return QStringLiteral("부족 ") + wonText(-difference) + QStringLiteral("원");
    return QStringLiteral("초과 ") + wonText(difference) + QStringLiteral("원");
}
