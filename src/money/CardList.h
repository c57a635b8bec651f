#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <optional>
#include <vector>

#include "money/Payment.h"
#include "platform/Errors.h"

// The card terminal's or the card company's list of a period, and how it meets the card
// payments the desk recorded.

// A list that cannot be read: not UTF-8 or CP949, a column missing, a line that does not
// parse. The text says what and where.
class CardListError : public TavolenError {
public:
    using TavolenError::TavolenError;
};

// One line of the list: an approval, or the cancellation of one.
struct CardLine {
    int lineNumber = 0;         // in the file, 1 = the first line
    QDateTime at;               // 승인일시, the terminal's wall-clock time
    QString approval;           // 승인번호
    qint64 amount = 0;          // 금액, whole won, positive for a cancellation too
    bool cancellation = false;  // 구분: 승인 or 취소
};

// The columns the list must have; others may come too, in any order.
inline const QStringList kCardColumns = {QStringLiteral("승인일시"), QStringLiteral("승인번호"),
                                         QStringLiteral("금액"), QStringLiteral("구분")};

// Reads a CSV list, UTF-8 (with or without its byte-order mark) or CP949. Lines before the
// column titles (a title, the shop's name) are passed over; a line with neither a time nor an
// approval number (a total at the end) is not an approval. Raises CardListError.
std::vector<CardLine> readCardList(const QByteArray& bytes);

// One finding of the matching.
struct CardFinding {
    enum class Kind {
        Matched,                 // an approval and the payment it paid, or a cancellation and the
                                 // refund the desk recorded for it
        AmountDiffers,           // same approval number, different amounts
        ApprovalWithoutPayment,  // the terminal approved money the desk has no payment for
        PaymentWithoutApproval,  // the desk recorded a card payment (or refund) the list lacks
        Cancellation,            // a cancellation the desk recorded no refund for
    };
    Kind kind = Kind::Matched;
    std::optional<CardLine> line;
    std::optional<Payment> payment;
};

struct CardMatching {
    std::vector<CardFinding> findings;  // unmatched first, each kind in time order; then matched

    int matched() const;
    int unmatched() const { return int(findings.size()) - matched(); }
    bool allMatched() const { return unmatched() == 0; }
};

// How far apart an approval and a payment without an approval number may be.
inline constexpr qint64 kCardMatchSeconds = 30 * 60;

// Matches the list to the desk's card payments of the same period (payments of other methods
// are passed over): by approval number first, then, for payments recorded without one, by
// amount within 30 minutes, nearest first. Approvals meet payments, cancellations meet refunds
// (negative card payments); each payment and each line is used once.
CardMatching matchCardList(const std::vector<CardLine>& lines,
                           const std::vector<Payment>& payments);

// What the owner reads for one finding, one line: "결제 없는 승인: ..." and so on.
QString findingText(const CardFinding& finding);
// The Korean name of a finding's kind: "일치", "금액 다름", "결제 없는 승인", "승인 없는 카드
// 결제", "기록 없는 취소".
QString findingKindText(CardFinding::Kind kind);
