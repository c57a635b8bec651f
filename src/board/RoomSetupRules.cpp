/*
 * Checks the room setup's typed number and key before they are taken. The number's length, the
 * key's range and clashes with every other slot are checked in that order, and keyCodeOf turns an
 * accepted key number into its stored code.
 */
#include "board/RoomSetupRules.h"

#include "board/BoardModel.h"

namespace roomSetup {

// For example, "5" gives 133. Text that is not a number converts as 0 and gives 128, so refusal
// runs first.
int keyCodeOf(const QString& keyText) {
    return keyText.isEmpty() ? 0 : keyText.toInt() + kFirstKeyCode;
}

QString refusal(const BoardModel& board, int slot, const QString& number, const QString& keyText) {
    if (!RoomSlot::isNewRoomNumber(number))
        return QStringLiteral("방번호: 세 자리 숫자로 입력해 주십시오 (예: 101)");
    // An empty key passes as number 0; a typed one must parse and lie between 0 and 127.
    bool ok = keyText.isEmpty();
    const int keyNumber = ok ? 0 : keyText.toInt(&ok);
    if (!ok || keyNumber < 0 || keyNumber > kLastKeyCode - kFirstKeyCode)
        return QStringLiteral("Key값: 0에서 %1까지의 번호만 컨트롤러가 보낼 수 있습니다")
            .arg(kLastKeyCode - kFirstKeyCode);
    const int code = keyCodeOf(keyText);
    // The slot's own number and key are skipped, so keeping them is no clash. The number is
    // checked before the key, so a slot matching both is reported for its number.
    for (int n = 1; n <= BoardModel::kSlots; ++n) {
        if (n == slot) continue;
        const RoomSlot& other = board.slot(n);
        if (other.hasRoom() && other.roomName == number)
            return QStringLiteral("방번호: %1호는 이미 있는 방입니다").arg(number);
        if (code != 0 && other.keyCode == code)
            return QStringLiteral("Key값: %1번은 이미 %2호의 키입니다")
                .arg(keyNumber)
                .arg(other.roomCaption());
    }
    return {};
}

}  // namespace roomSetup
