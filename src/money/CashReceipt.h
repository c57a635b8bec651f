#pragma once

#include <QString>
#include <QtGlobal>
#include <vector>

#include "money/Payment.h"

// A motel issues a cash receipt for cash of 100,000 won or more taken for a stay, asked for or
// not. The desk asks for the receipt's approval number on every cash payment with which the
// stay's cash reaches that sum, and lists such payments recorded without one.
inline constexpr qint64 kCashReceiptWon = 100000;

// Whether a cash payment of `amount` towards a stay that has taken `cashBefore` in cash (net of
// cash refunds) needs a receipt number.
bool needsCashReceipt(qint64 cashBefore, qint64 amount);

// The cash payments among `payments` that needed a receipt number and have none, in the order
// they were made. The payments of each stay are taken in time order (then by id) to know its
// cash at each one; pass all of a stay's payments, of every method.
std::vector<Payment> missingCashReceipts(const std::vector<Payment>& payments);
