/*
 * Works out what each stay has been paid, split by payment method, and checks amounts before they
 * are recorded. PaymentBook groups payments by room and stay start; stayColumns splits one stay's
 * price into paid per method and still open, summarize adds those columns over many stays, and
 * parseAmount and checkNewPayment check a typed or new amount.
 */
#include "money/StayMoney.h"

namespace {

// The 0x1f separator keeps keys apart that plain joining would merge, such as room "1" with start
// "01…" and room "10" with start "1…".
QString stayKey(const QString& room, const QString& start) {
    return room + QLatin1Char('\x1f') + start;
}

// No single payment is larger; a larger figure is a slip of the keyboard.
constexpr qint64 kLargestPayment = 100'000'000;

}  // namespace

qint64 MethodColumns::paidSum() const {
    qint64 sum = 0;
    for (qint64 p : paid) sum += p;
    return sum;
}

MethodColumns& MethodColumns::operator+=(const MethodColumns& other) {
    for (size_t i = 0; i < paid.size(); ++i) paid[i] += other.paid[i];
    open += other.open;
    total += other.total;
    return *this;
}

QString payDefaultReason() { return QStringLiteral("PayDefault"); }

void PaymentBook::add(Payment payment) {
    byStay_[stayKey(payment.room, payment.stayStart)].push_back(std::move(payment));
    ++count_;
}

// An unknown stay gets a reference to one static empty vector, so callers can loop over the result
// without checking.
const std::vector<Payment>& PaymentBook::of(const QString& room, const QString& start) const {
    static const std::vector<Payment> none;
    const auto found = byStay_.constFind(stayKey(room, start));
    return found == byStay_.cend() ? none : *found;
}

namespace money {

qint64 paidAmount(const std::vector<Payment>& payments) {
    qint64 sum = 0;
    for (const Payment& p : payments) sum += p.amount;
    return sum;
}

// With no payments, a stay whose start sorts before `since` (compared as strings) counts as paid
// in full in cash; a later one is open in full.
MethodColumns stayColumns(const PricedStay& stay, const std::vector<Payment>& payments,
                          const QString& since) {
    MethodColumns c;
    c.total = stay.price;
    if (payments.empty()) {
        if (stay.start < since)
            c.paid[static_cast<size_t>(PayMethod::Cash)] = stay.price;
        else
            c.open = stay.price;
        return c;
    }
    // Only the first payment with the PayDefault reason is not counted by its amount: its method
    // is credited with whatever the others leave. Price 50000 with card 20000 and a PayDefault in
    // cash gives cash 30000 and open 0; if the others already exceed the price, the credit is
    // negative.
    const Payment* byDefault = nullptr;
    for (const Payment& p : payments) {
        if (!byDefault && p.reason == payDefaultReason()) {
            byDefault = &p;
            continue;
        }
        c.paid[static_cast<size_t>(p.method)] += p.amount;
    }
    if (byDefault) c.paid[static_cast<size_t>(byDefault->method)] += stay.price - c.paidSum();
    // Open is the price minus everything paid, so it goes negative when the stay is overpaid.
    c.open = stay.price - c.paidSum();
    return c;
}

qint64 openAmount(const PricedStay& stay, const std::vector<Payment>& payments,
                  const QString& since) {
    return stayColumns(stay, payments, since).open;
}

MethodColumns summarize(const std::vector<PricedStay>& stays, const PaymentBook& book,
                        const QString& since) {
    MethodColumns sum;
    for (const PricedStay& s : stays) sum += stayColumns(s, book.of(s.room, s.start), since);
    return sum;
}

// Accepts a trailing 원, one leading minus and commas in groups of three: "12,000원" gives 12000 and
// "-5000" gives -5000, while "1,2000", "3만" and "-" are refused. The 12-digit cap keeps toLongLong
// in range before the 100,000,000 limit is checked.
AmountInput parseAmount(const QString& typed) {
    QString text = typed.trimmed();
    if (text.endsWith(QStringLiteral("원"))) text.chop(1);
    text = text.trimmed();
    if (text.isEmpty()) return {std::nullopt, QStringLiteral("금액을 입력하십시오")};
    bool negative = false;
    if (text.startsWith(QLatin1Char('-'))) {
        negative = true;
        text.remove(0, 1);
    }
    // Group commas only where they belong: "12,000", not "1,2000".
    if (text.contains(QLatin1Char(','))) {
        const QStringList groups = text.split(QLatin1Char(','));
        bool good = !groups.front().isEmpty() && groups.front().size() <= 3;
        for (qsizetype i = 1; i < groups.size(); ++i) good = good && groups[i].size() == 3;
        if (!good)
            return {std::nullopt,
                    QStringLiteral("금액의 쉼표 자리가 맞지 않습니다: %1").arg(typed.trimmed())};
        text.remove(QLatin1Char(','));
    }
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return {std::nullopt,
                    QStringLiteral("금액은 원 단위의 정수로 입력하십시오: %1").arg(typed.trimmed())};
    }
    if (text.isEmpty() || text.size() > 12)
        return {std::nullopt,
                QStringLiteral("금액은 원 단위의 정수로 입력하십시오: %1").arg(typed.trimmed())};
    const qint64 value = text.toLongLong();
    if (value > kLargestPayment)
        return {std::nullopt, QStringLiteral("한 번에 받을 수 있는 금액이 아닙니다: %1")
                                  .arg(typed.trimmed())};
    return {negative ? -value : value, {}};
}

// An empty result means the payment may be recorded. Zero and amounts beyond ±100,000,000 are
// refused, and any positive amount within that passes. A refund needs a reason and may not exceed
// the net of all payments so far: with 30000 paid, -40000 is refused.
QString checkNewPayment(const std::vector<Payment>& payments, PayMethod, qint64 amount,
                        const QString& reason) {
    if (amount == 0) return QStringLiteral("0원은 기록할 수 없습니다");
    if (amount > kLargestPayment || amount < -kLargestPayment)
        return QStringLiteral("한 번에 받을 수 있는 금액이 아닙니다");
    if (amount > 0) return {};
    if (reason.trimmed().isEmpty()) return QStringLiteral("환불 사유를 입력하십시오");
    const qint64 paid = paidAmount(payments);
    if (-amount > paid)
        return QStringLiteral("환불 금액(%1원)이 받은 금액(%2원)보다 큽니다")
            .arg(-amount)
            .arg(paid);
    return {};
}

}  // namespace money
