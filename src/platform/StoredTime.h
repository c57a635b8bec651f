#pragma once

#include <QDateTime>
#include <QString>
#include <QStringView>

// The stored time text: a moment to the minute as twelve digits, "yyyyMMddHHmm" (year, month,
// day, hour, minute). The room-state file keeps a stay's start in it (`Time`, followed by the
// stay's minute count) and the clock's start (`ClockStart`); the ledger its `IDateTime` and
// `ODateTime`; the history's `Sdate` and `Stime` are its two halves. Every program part writes
// and reads it through these two functions.

// The text of a moment, in the moment's own time spec; its seconds are left out.
QString stampText(const QDateTime& moment);

// The moment of a stored time text; invalid for any other text or a date that does not exist.
QDateTime momentOfStamp(QStringView text);
