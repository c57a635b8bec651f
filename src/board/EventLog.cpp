/*
 * Keeps the event log as three parallel lists (text, time and colour) that append grows and trims
 * together, so one index names the same line in each. restore and logEvent both go through append,
 * and only logEvent touches the last-event labels.
 */
#include "board/EventLog.h"

#include <array>
#include <utility>

#include "board/RoomLook.h"

namespace {
// The colour of a room's state label, which its event words share.
LogColor stateColour(RoomState state) { return stateLook(state, StayKind::DayUse).back; }

// The event words and their colours.
const std::array<std::pair<QString, LogColor>, 17>& colourTable() {
    // Built once, on the first call; because stateColour asks for the day-use kind, 완료 comes out
    // green, not the overnight pink.
    static const LogColor dayUse = stateColour(RoomState::DayUse);
    static const LogColor overnight = stateColour(RoomState::Overnight);
    static const std::array<std::pair<QString, LogColor>, 17> table = {{
        {QStringLiteral("문열림"), std::nullopt},
        {QStringLiteral("문닫힘"), std::nullopt},
        {QStringLiteral("대실"), dayUse},
        {QStringLiteral("대실유지"), dayUse},
        {QStringLiteral("대실전환"), dayUse},
        {QStringLiteral("대실취소"), dayUse},
        {QStringLiteral("숙박"), overnight},
        {QStringLiteral("숙박유지"), overnight},
        {QStringLiteral("숙박전환"), overnight},
        {QStringLiteral("숙박취소"), overnight},
        {QStringLiteral("외출"), stateColour(RoomState::GuestOut)},
        {QStringLiteral("퇴실"), stateColour(RoomState::CheckedOut)},
        {QStringLiteral("청소"), stateColour(RoomState::Cleaning)},
        {QStringLiteral("완료"), stateColour(RoomState::Finished)},
        {QStringLiteral("모닝콜놓침"), Colors::Red},
        {QStringLiteral("모닝콜확인"), Colors::Magenta},
        {QStringLiteral("모닝콜미확인"), Colors::Red},
    }};
    return table;
}
}  // namespace

std::optional<LogColor> EventLog::wordColor(const QString& word) {
    for (const auto& [w, colour] : colourTable())
        if (w == word) return colour;
    return std::nullopt;
}

void EventLog::append(const QString& word, const QString& room, const QString& time) {
    // Trimming follows the selection, not the count. With the newest line selected, the log holds
    // at 500 lines, but an earlier selection lets it grow.
    if (selected_ > kTrimAbove) {
        lines_.removeFirst();
        times_.removeFirst();
        colors_.erase(colors_.begin());
        // Restored lines sit at the top, so each trim takes one of them until none remain.
        if (restored_ > 0) --restored_;
        ++trimmed_;
    }
    lines_.append(room + QStringLiteral("호 ") + word);
    times_.append(time);
    colors_.push_back(wordColor(word));
    selected_ = static_cast<int>(lines_.size()) - 1;
}

void EventLog::restore(const QString& word, const QString& room, const QString& time) {
    append(word, room, time);
    restored_ = lines_.size();
    trimmed_ = 0;  // counted from the start of this run
}

void EventLog::logEvent(const QString& word, const QString& room, const QString& time) {
    append(word, room, time);
    const std::optional<LogColor> colour = colors_.back();
    // An unknown word leaves the label colours as they were, while 문열림, which is found with no
    // colour, resets them to window text.
    if (colour) {
        lastEventWordColor_ = *colour;
        lastEventRoomColor_ = *colour;
    }
    lastEventWord_ = word;
    lastEventRoom_ = room + QStringLiteral(" 호");
}
