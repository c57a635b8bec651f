/*
 * Maps each pay method to the word the desk shows and stores, and maps a word back to its method.
 */
#include "money/Payment.h"

QString payMethodWord(PayMethod method) {
    switch (method) {
    case PayMethod::Cash: return QStringLiteral("현금");
    case PayMethod::Card: return QStringLiteral("카드");
    case PayMethod::Transfer: return QStringLiteral("계좌이체");
    case PayMethod::App: return QStringLiteral("앱결제");
    case PayMethod::Other: return QStringLiteral("기타");
    }
    return {};
}

// Exact match only, with no trimming, so a word with a trailing space names no method.
std::optional<PayMethod> payMethodOfWord(const QString& word) {
    for (PayMethod method : kPayMethods) {
        if (payMethodWord(method) == word) return method;
    }
    return std::nullopt;
}
