#pragma once

#include <QString>

class BoardModel;

// What the room setup refuses before it takes a room's new number and key:
// a key the controller cannot send (its codes run from 128 to 255, key
// numbers 0 to 127), and a number or key that another slot has already.
// Each refusal names the box it is about; an empty text takes them.
namespace roomSetup {
constexpr int kFirstKeyCode = 128;
constexpr int kLastKeyCode = 255;

// `keyText` is the key number as typed, empty for none.
QString refusal(const BoardModel& board, int slot, const QString& number, const QString& keyText);
// The key code of a typed key number, 0 for none.
int keyCodeOf(const QString& keyText);
}  // namespace roomSetup
