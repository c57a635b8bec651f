/*
 * Checks that the table of room changes in docs/controller.md matches what RoomRules actually
 * does. For each RoomChange, rowOf probes controllerChange over every event byte, state, stay kind
 * and out mark, and probes offeredActions over every state and kind. It then renders the findings
 * in the table's own phrasing. documentedRows parses the markdown table into cells keyed by
 * heading, and the test compares four columns cell by cell. Words and sounds come from planChange
 * for each matching case and keep first-seen order, so the rendered text depends on the probe
 * order as well as on the rules.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QStringList>
#include <algorithm>
#include <map>
#include <vector>

#include "board/RoomRules.h"
#include "board/StoredRoomState.h"

// docs/controller.md's table of every change of a room, checked against the rules themselves:
// which controller report and which popup action asks for each change, the words it writes and
// the sound it plays, rendered from RoomRules in the table's own phrasing.
namespace {

// stateAt casts indexes 0..5, so this count must equal the number of RoomState values. A state
// beyond it would never be probed.
constexpr int kStates = 6;  // RoomState, in its order
// Both kinds are probed, so a change that only one kind triggers still shows up in the rendered
// row.
constexpr StayKind kKinds[] = {StayKind::DayUse, StayKind::Overnight};

RoomState stateAt(int i) { return static_cast<RoomState>(i); }

// The state's label as the table writes it: "완 료" is 완료.
QString stateName(int i) { return storedText(stateAt(i)).remove(u' '); }

// "완료", "완료 and 청소", "완료, 청소 and 퇴실"; "any state", "any state but 완료".
QString statesText(const std::vector<int>& states) {
    // The test is on the count alone, so it relies on states holding no duplicates. Both callers
    // push each state at most once.
    if (static_cast<int>(states.size()) == kStates) return QStringLiteral("any state");
    // Five of six states name the one missing. For example, {0,1,2,3,5} gives "any state but "
    // followed by state 4's label.
    if (static_cast<int>(states.size()) == kStates - 1) {
        for (int i = 0; i < kStates; ++i)
            if (std::find(states.begin(), states.end(), i) == states.end())
                return QStringLiteral("any state but ") + stateName(i);
    }
    // Callers only pass non-empty vectors. Names keep the order given, which is ascending state
    // order from rowOf's loops.
    QStringList names;
    for (int i : states) names << stateName(i);
    // Three names give "a, b and c", and a single name is returned alone.
    const QString last = names.takeLast();
    return names.isEmpty() ? last
                           : names.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last;
}

// Builds a probe slot with only state, kind and out mark set. Every other field keeps RoomSlot's
// defaults.
RoomSlot room(int state, StayKind kind, bool guestOut) {
    RoomSlot r;
    r.state = stateAt(state);
    r.kind = kind;
    r.guestOut = guestOut;
    return r;
}

// Keeps first-seen order and skips empty text, so a plan without a sound adds nothing.
void addOnce(QStringList& list, const QString& text) {
    if (!text.isEmpty() && !list.contains(text)) list << text;
}

// One row of the table as the rules give it.
struct Row {
    // The four compared cells, already rendered in the table's format.
    QString controller, popup, words, sound;
};

// Renders one table row for a change by brute force. Every case in which the rules ask for the
// change is found and recorded through planned.
Row rowOf(RoomChange change) {
    Row row;
    QStringList words, sounds;
    // Records the plan's log word, or "word (historyWord)" when the history word differs, plus its
    // sound.
    const auto planned = [&](ChangeSource source, const RoomSlot& r, StayKind kind) {
        const ChangePlan plan = planChange(change, source, r, kind);
        addOnce(words, plan.historyWord == plan.word
                           ? plan.word
                           : plan.word + QStringLiteral(" (") + plan.historyWord + u')');
        addOnce(sounds, plan.sound);
    };

    // The controller: per event code, the states in which it asks for the change, apart by the
    // guest's out mark where the mark decides.
    QStringList reports;
    // Every byte value is tried. Codes that never yield this change add no phrase.
    for (int code = 0; code <= 255; ++code) {
        std::vector<int> always, markedOut, notMarkedOut;
        for (int s = 0; s < kStates; ++s) {
            // Index 0 means the change was seen with the guest not marked out, and index 1 with
            // the guest marked out, for either kind.
            bool when[2] = {false, false};
            for (bool out : {false, true})
                for (StayKind kind : kKinds) {
                    const RoomSlot r = room(s, kind, out);
                    if (controllerChange(quint8(code), r) != change) continue;
                    when[out] = true;
                    planned(ChangeSource::Controller, r, r.kind);
                }
            // A state that matches with both marks needs no qualifier. A state that matches with
            // only one lands in the list that names that mark.
            if (when[0] && when[1])
                always.push_back(s);
            else if (when[1])
                markedOut.push_back(s);
            else if (when[0])
                notMarkedOut.push_back(s);
        }
        // One code can contribute up to three phrases: unqualified, marked out and not marked out.
        const QString in = QString::number(code) + QStringLiteral(" in ");
        if (!always.empty()) reports << in + statesText(always);
        if (!markedOut.empty())
            reports << in + statesText(markedOut) +
                           QStringLiteral(" while the guest is marked out");
        if (!notMarkedOut.empty())
            reports << in + statesText(notMarkedOut) +
                           QStringLiteral(" while the guest is not marked out");
    }
    row.controller = reports.isEmpty() ? QStringLiteral("—") : reports.join(QStringLiteral("; "));

    // The popup: per caption, the states that offer it, and the room's kind where only one does.
    QStringList captions;
    // Keyed by caption, so a caption offered in several states or kinds becomes a single offer.
    std::map<QString, std::vector<int>> statesOf;
    std::map<QString, std::vector<StayKind>> kindsOf;
    for (int s = 0; s < kStates; ++s)
        for (StayKind kind : kKinds)
            for (RoomAction action : offeredActions(stateAt(s), kind).actions) {
                if (actionChange(action) != change) continue;
                const QString caption = actionCaption(action);
                addOnce(captions, caption);
                auto& states = statesOf[caption];
                if (std::find(states.begin(), states.end(), s) == states.end()) states.push_back(s);
                auto& kinds = kindsOf[caption];
                if (std::find(kinds.begin(), kinds.end(), kind) == kinds.end())
                    kinds.push_back(kind);
                // The plan is checked under both out marks, using the kind the action gives
                // (actionKind) rather than the room's current kind.
                for (bool out : {false, true})
                    planned(ChangeSource::Popup, room(s, kind, out), actionKind(action, kind));
            }
    QStringList offers;
    for (const QString& caption : captions) {
        QString offer = QStringLiteral("\"") + caption + QStringLiteral("\" in ") +
                        statesText(statesOf[caption]);
        // The kind is named only when exactly one kind offers the caption.
        if (kindsOf[caption].size() == 1)
            offer += kindsOf[caption].front() == StayKind::Overnight
                         ? QStringLiteral(" (overnight kind)")
                         : QStringLiteral(" (day-use kind)");
        offers << offer;
    }
    row.popup = offers.isEmpty() ? QStringLiteral("—") : offers.join(QStringLiteral("; "));
    // Words have no "—" fallback. If nothing matched, the cell is compared against an empty
    // string.
    row.words = words.join(QStringLiteral(" / "));
    row.sound = sounds.isEmpty() ? QStringLiteral("—") : sounds.join(QStringLiteral(" / "));
    return row;
}

// The table's rows by their first cell, each a map from column heading to cell.
std::map<QString, std::map<QString, QString>> documentedRows() {
    // If the file cannot be opened, an empty map comes back, which the test's first assertion
    // reports.
    QFile file(QStringLiteral(TAVOLEN_SOURCE_DIR "/docs/controller.md"));
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    std::map<QString, std::map<QString, QString>> rows;
    // Splitting "| a | b |" on '|' gives empty pieces at both ends. Those are dropped and the rest
    // trimmed.
    const auto cells = [](const QString& line) {
        QStringList out = line.trimmed().split(u'|');
        out.removeFirst();
        out.removeLast();
        for (QString& c : out) c = c.trimmed();
        return out;
    };
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // Only a table whose header starts exactly this way is read.
        if (!lines[i].startsWith(QStringLiteral("| change | controller |"))) continue;
        const QStringList headings = cells(lines[i]);
        // Starts two lines down to skip the markdown separator row. The table ends at the first
        // line not starting with '|'.
        for (qsizetype j = i + 2; j < lines.size() && lines[j].startsWith(u'|'); ++j) {
            const QStringList row = cells(lines[j]);
            // Cells beyond the headings are ignored. A repeated first cell writes into the same
            // row, with later values overwriting earlier ones.
            for (qsizetype c = 0; c < row.size() && c < headings.size(); ++c)
                rows[row.first()][headings[c]] = row[c];
        }
        break;
    }
    return rows;
}

TEST(ControllerDoc, TheTableOfChangesSaysWhatTheRulesDo) {
    const auto rows = documentedRows();
    ASSERT_FALSE(rows.empty()) << "no table of changes in docs/controller.md";
    // The names must equal the table's first cells exactly.
    const std::pair<const char*, RoomChange> changes[] = {
        {"start a stay", RoomChange::StartStay},
        {"the stay goes on", RoomChange::KeepStay},
        {"convert", RoomChange::Convert},
        {"check-out", RoomChange::CheckOut},
        {"guest out", RoomChange::GuestOut},
        {"clean", RoomChange::Clean},
        {"finish", RoomChange::Finish},
        {"cancel", RoomChange::Cancel},
        {"move", RoomChange::Move},
    };
    for (const auto& [name, change] : changes) {
        SCOPED_TRACE(name);
        const auto documented = rows.find(QString::fromUtf8(name));
        ASSERT_NE(documented, rows.end());
        const auto cell = [&](const char* heading) {
            const auto it = documented->second.find(QString::fromUtf8(heading));
            // A missing heading yields "(no column)", so it shows as a mismatch rather than as an
            // empty cell.
            return it == documented->second.end() ? QStringLiteral("(no column)") : it->second;
        };
        const Row rules = rowOf(change);
        EXPECT_EQ(cell("controller"), rules.controller);
        EXPECT_EQ(cell("popup (in state)"), rules.popup);
        EXPECT_EQ(cell("log word (history word)"), rules.words);
        EXPECT_EQ(cell("sound"), rules.sound);
    }
}

}  // namespace
