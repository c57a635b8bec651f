#pragma once

#include <QHash>
#include <QString>
#include <QtGlobal>
#include <array>
#include <optional>
#include <vector>

#include "money/Payment.h"

// How the money of a set of stays came in: the settlement's columns 현금, 카드, 계좌이체, 앱결제,
// 기타, 미수 and 합계. Every face that shows, prints, exports or sends a settlement builds its
// rows here, so that they all read the same payments the same way.
//
// A stay's price is always its ledger row's `Cash`. What was paid towards it is the sum of its
// payments (a refund is a negative payment); 미수 is the price less what was paid. A stay paid
// more than its price has a negative 미수. On every row the five method columns and 미수 add up
// to 합계, which is the price.
//
// Two kinds of stay have no payment of their own and still count as paid:
// - a ledger row whose stay began before the desk recorded payments (the moment kept with the
//   payments, PaymentStore::since()) and that has no payment: its whole price counts as 현금, as
//   every settlement read it before;
// - a stay whose payments include one written by `[Money] PayDefault` when the controller began
//   it: that payment covers whatever its other payments leave, so the stay is paid in full by
//   that method even after its price changed.
struct MethodColumns {
    std::array<qint64, kPayMethods.size()> paid{};
    qint64 open = 0;   // 미수
    qint64 total = 0;  // 합계: the prices

    qint64 paidBy(PayMethod method) const { return paid[static_cast<size_t>(method)]; }
    qint64 paidSum() const;
    MethodColumns& operator+=(const MethodColumns& other);
    friend bool operator==(const MethodColumns&, const MethodColumns&) = default;
};

// The reason a PayDefault payment carries; nothing else writes it.
QString payDefaultReason();

// A stay as the money rules see it: its ledger row's key and price.
struct PricedStay {
    QString room;   // roomNum
    QString start;  // IDateTime, "yyyyMMddHHmm"
    qint64 price = 0;
};

// The payments of some stays, found by stay.
class PaymentBook {
public:
    void add(Payment payment);
    // The payments of one stay, in the order added.
    const std::vector<Payment>& of(const QString& room, const QString& start) const;
    size_t size() const { return count_; }

private:
    QHash<QString, std::vector<Payment>> byStay_;
    size_t count_ = 0;
};

namespace money {

// The sum of the payments, refunds taken off.
qint64 paidAmount(const std::vector<Payment>& payments);
// How the stay's price was paid. `since` is the stamp ("yyyyMMddHHmm") from which payments were
// recorded; a stay that began before it and has no payment counts as paid in 현금.
MethodColumns stayColumns(const PricedStay& stay, const std::vector<Payment>& payments,
                          const QString& since);
// 미수 of one stay.
qint64 openAmount(const PricedStay& stay, const std::vector<Payment>& payments,
                  const QString& since);
// The one summary of a set of stays.
MethodColumns summarize(const std::vector<PricedStay>& stays, const PaymentBook& book,
                        const QString& since);

// A typed amount: whole won, digits with optional group commas and a leading minus, "원"
// after allowed. The error says what is wrong.
struct AmountInput {
    std::optional<qint64> amount;
    QString error;
};
AmountInput parseAmount(const QString& text);

// Whether a payment of `amount` by `method` may be added to a stay that has `payments`; the
// error the desk shows when not (an empty text when it may). A refund (a negative amount)
// needs a reason and may not take back more than was paid by that method.
QString checkNewPayment(const std::vector<Payment>& payments, PayMethod method, qint64 amount,
                        const QString& reason);

}  // namespace money
