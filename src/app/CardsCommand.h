#pragma once

// The card terminal's (or the card company's) list of a period against the card payments the
// desk recorded, at a terminal of the desk PC:
//
//   tavolen cards import FILE [--data-dir DIR]
//
// FILE is CSV with the columns 승인일시, 승인번호, 금액 and 구분 (승인 or 취소), others
// allowed, UTF-8 or CP949. The desk's payments of the business days the list covers are
// matched to it (see money/CardList.h); what does not match on either side is printed, one
// line each, and the result is kept for the daily settlement and the live view.

struct CommandLine;

// Returns the exit code: 0 everything matched, 1 something did not, 2 the file could not be
// read or lacks a column, or the desk's data could not be (nothing is kept then).
int runCardsCommand(const CommandLine& line, int& argc, char** argv);
