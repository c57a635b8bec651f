/*
 * Lists the cash payments that took a stay's cash to the receipt threshold but carry no receipt
 * number, by replaying each stay's cash in time order through needsCashReceipt.
 */
#include "money/CashReceipt.h"

#include <algorithm>
#include <map>
#include <utility>

bool needsCashReceipt(qint64 cashBefore, qint64 amount) {
    // E.g. 60,000 taken before plus 40,000 reaches 100,000 and needs a number, as does every later
    // payment while the sum stays there; a refund never does.
    return amount > 0 && cashBefore + amount >= kCashReceiptWon;
}

std::vector<Payment> missingCashReceipts(const std::vector<Payment>& payments) {
    std::vector<const Payment*> ordered;
    for (const Payment& p : payments)
        if (p.method == PayMethod::Cash) ordered.push_back(&p);
    const auto wall = [](const Payment* p) {
        // Date and time are read as UTC so that the ordering goes by the wall clock alone.
        return QDateTime(p->paidAt.date(), p->paidAt.time(), Qt::UTC).toSecsSinceEpoch();
    };
    std::stable_sort(ordered.begin(), ordered.end(), [&](const Payment* a, const Payment* b) {
        return wall(a) != wall(b) ? wall(a) < wall(b) : a->id < b->id;
    });
    std::map<std::pair<QString, QString>, qint64> cash;  // by stay
    std::vector<Payment> missing;
    for (const Payment* p : ordered) {
        qint64& stayCash = cash[{p->room, p->stayStart}];
        // A receipt of only spaces counts as none.
        if (needsCashReceipt(stayCash, p->amount) && p->receipt.trimmed().isEmpty())
            missing.push_back(*p);
        // Refunds lower the stay's running cash too.
        stayCash += p->amount;
    }
    return missing;
}
