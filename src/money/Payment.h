#pragma once

#include <QDateTime>
#include <QString>
#include <QtGlobal>
#include <array>
#include <optional>

// How money came in for a stay. The words are the ones the desk shows and
// stores; the order is the order of the settlement's columns.
enum class PayMethod { Cash, Card, Transfer, App, Other };

inline constexpr std::array<PayMethod, 5> kPayMethods = {
    PayMethod::Cash, PayMethod::Card, PayMethod::Transfer, PayMethod::App, PayMethod::Other};

// "현금", "카드", "계좌이체", "앱결제", "기타"
QString payMethodWord(PayMethod method);
// The method a stored or typed word names; nothing for any other text.
std::optional<PayMethod> payMethodOfWord(const QString& word);

// One payment towards a stay, as the desk's database keeps it (table
// tavolen_payment). A stay is its ledger row, named by its room and its start
// stamp (`roomNum`, `IDateTime` of "Cash.DB"). A refund is a negative amount
// with a reason.
struct Payment {
    qint64 id = 0;
    QString room;       // roomNum of the stay's ledger row
    QString stayStart;  // IDateTime of the stay's ledger row, "yyyyMMddHHmm"
    PayMethod method = PayMethod::Cash;
    qint64 amount = 0;  // whole won; negative for a refund
    QDateTime paidAt;   // wall-clock time, stored as "yyyyMMddHHmmss"
    int grade = 0;      // the grade signed in when it was recorded
    QString approval;   // the card terminal's approval number, when there is one
    QString reason;     // why, for a refund or a change
    QString receipt;    // the cash receipt's approval number, when one was issued
};
