/*
 * Tests the room action popup built from offeredActions for a room state and stay kind. A case
 * table fixes, for each pairing, the captions and x positions of the visible buttons, the prompt,
 * the y of every button and the height of the button area. Clicking any button must close the
 * popup and report that button's action, with the trailing cancel button reporting none. Closing
 * the popup or pressing Escape also reports none. The last test enables the ID check and checks
 * that one click on a method records it, or keeps the popup open with a message when the typed
 * year is refused.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <vector>

#include "board/ui/RoomActionPopup.h"

namespace {

// A visible button's caption and left edge; the defaulted == lets vectors of these compare element
// by element in EXPECT_EQ.
struct Placed {
    QString caption;
    int left;
    bool operator==(const Placed&) const = default;
};

// The buttons, left to right.
std::vector<Placed> shownButtons(const RoomActionPopup& popup) {
    std::vector<Placed> shown;
    // Hidden buttons are skipped, so the result holds only what the clerk sees, in the order
    // popup.buttons() gives.
    for (const QPushButton* b : popup.buttons())
        if (b->isVisibleTo(&popup)) shown.push_back({b->text(), b->x()});
    return shown;
}

// Found by googletest through argument lookup, so a mismatch prints as caption@left.
void PrintTo(const Placed& p, std::ostream* os) { *os << p.caption.toStdString() << '@' << p.left; }

// Each state and kind's offer as the clerk sees it: the buttons centred on the
// design's places, 취 소 last.
TEST(RoomActionPopup, ShowsTheOfferedActionsAndTheQuestion) {
    // Buttons sit roughly 103 pixels apart, and rows with fewer buttons start further right. For
    // example, five buttons start at 8, four at 62, three at 110 and two at 165, which keeps each
    // row centred.
    const struct {
        RoomState state;
        StayKind kind;
        std::vector<Placed> buttons;
        const char* prompt;
    } cases[] = {
        {RoomState::CheckedOut,
         StayKind::DayUse,
         {{"외 출", 8}, {"대실유지", 110}, {"청 소", 213}, {"객실교체", 316}, {"취 소", 419}},
         "[101]호의 퇴실사항을 선택하세요!"},
        {RoomState::DayUse,
         StayKind::DayUse,
         {{"퇴 실", 62}, {"대실취소", 165}, {"숙박전환", 268}, {"취 소", 371}},
         "[101]호의 대실사항을 선택하세요!"},
        {RoomState::Cleaning,
         StayKind::DayUse,
         {{"완 료", 165}, {"취 소", 268}},
         "[101]호의 청소사항을 선택하세요!"},
        {RoomState::Finished,
         StayKind::DayUse,
         {{"대 실", 165}, {"취 소", 268}},
         "[101]호 대실입니까?"},
        {RoomState::CheckedOut,
         StayKind::Overnight,
         {{"외 출", 8}, {"숙박유지", 110}, {"청 소", 213}, {"객실교체", 316}, {"취 소", 419}},
         "[101]호의 퇴실사항을 선택하세요!"},
        {RoomState::Overnight,
         StayKind::Overnight,
         {{"퇴 실", 62}, {"숙박취소", 165}, {"대실전환", 268}, {"취 소", 371}},
         "[101]호의 숙박사항을 선택하세요!"},
        {RoomState::Finished,
         StayKind::Overnight,
         {{"숙 박", 165}, {"취 소", 268}},
         "[101]호 숙박입니까?"},
        {RoomState::GuestOut,
         StayKind::Overnight,
         {{"퇴 실", 110}, {"숙박유지", 213}, {"취 소", 316}},
         "[101]호의 외출사항을 선택하세요 ?"},
        {RoomState::GuestOut,
         StayKind::DayUse,
         {{"퇴 실", 110}, {"대실유지", 213}, {"취 소", 316}},
         "[101]호의 외출사항을 선택하세요 ?"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.prompt);
        RoomActionPopup popup(offeredActions(c.state, c.kind), QStringLiteral("101"), 2026);
        EXPECT_EQ(shownButtons(popup), c.buttons);
        EXPECT_EQ(popup.prompt(), QString::fromUtf8(c.prompt));
        // Every button, shown or hidden, is expected at y 16.
        for (const QPushButton* b : popup.buttons()) EXPECT_EQ(b->y(), 16);
        EXPECT_EQ(popup.findChild<QWidget*>(QStringLiteral("buttonArea"))->height(), 54);
    }
}

TEST(RoomActionPopup, EveryButtonHandsBackItsAction) {
    for (RoomState state : {RoomState::Finished, RoomState::DayUse, RoomState::Overnight,
                            RoomState::Cleaning, RoomState::CheckedOut, RoomState::GuestOut}) {
        const RoomOffer offer = offeredActions(state, StayKind::Overnight);
        // The loop runs to size inclusive. Indices below size are the offered actions, and index
        // size is the trailing cancel button, so buttons() must hold at least one more entry than
        // actions.
        for (std::size_t i = 0; i <= offer.actions.size(); ++i) {
            // A fresh popup for each click, because a click closes the popup and fixes its choice.
            RoomActionPopup popup(offer, QStringLiteral("101"), 2026);
            popup.show();
            QTest::mouseClick(popup.buttons().at(i), Qt::LeftButton);
            const std::optional<RoomAction> want =
                i < offer.actions.size() ? std::optional(offer.actions[i]) : std::nullopt;
            // roomStateKey names the state in the failure message.
            EXPECT_EQ(popup.chosen(), want) << roomStateKey(state).toStdString() << " " << i;
            EXPECT_FALSE(popup.isVisible());
        }
    }
}

TEST(RoomActionPopup, ClosingWithoutAChoiceChoosesNothing) {
    RoomActionPopup popup(offeredActions(RoomState::Overnight, StayKind::Overnight),
                          QStringLiteral("101"), 2026);
    popup.show();
    // The same popup is reopened after close() so that Escape is checked too; neither leaves a
    // choice.
    popup.close();
    EXPECT_FALSE(popup.isVisible());
    EXPECT_EQ(popup.chosen(), std::nullopt);

    popup.show();
    QTest::keyClick(&popup, Qt::Key_Escape);
    EXPECT_EQ(popup.chosen(), std::nullopt);
}

// For a running stay the popup records the guest's ID check in one click on its method, with
// the year of birth when one is typed; a year that is none keeps the popup open and says so.
TEST(RoomActionPopup, RecordsTheIdCheckInOneClick) {
    // Without idCheck set, the popup offers no ID buttons at all.
    RoomOffer offer = offeredActions(RoomState::DayUse, StayKind::DayUse);
    EXPECT_EQ(RoomActionPopup(offer, QStringLiteral("101"), 2026).idButtons().size(), 0u);
    offer.idCheck = true;
    // Each case types text into the birth year box and clicks the ID button at the given index. An
    // empty year records the method with no year, 1990 is recorded, and 2030 and 90 are refused.
    const struct {
        const char* typed;
        std::size_t button;
        std::optional<IdCheck> chosen;
    } cases[] = {
        {"", 0, IdCheck{IdMethod::IdCard, {}}},
        {"1990", 2, IdCheck{IdMethod::MobileId, 1990}},
        {"2030", 3, std::nullopt},
        {"90", 4, std::nullopt},
    };
    for (const auto& c : cases) {
        RoomActionPopup popup(offer, QStringLiteral("101"), 2026);
        popup.show();
        // One button per entry of kIdMethods, with the third being 모바일 신분증.
        ASSERT_EQ(popup.idButtons().size(), kIdMethods.size());
        EXPECT_EQ(popup.idButtons().at(2)->text(), QStringLiteral("모바일 신분증"));
        QTest::keyClicks(popup.birthYearBox(), QString::fromLatin1(c.typed));
        QTest::mouseClick(popup.idButtons().at(c.button), Qt::LeftButton);
        EXPECT_EQ(popup.idCheck(), c.chosen) << c.typed;
        // Recording an ID check never counts as choosing a room action.
        EXPECT_EQ(popup.chosen(), std::nullopt);
        // The popup stays open exactly when the typed year was refused. Its message label is empty
        // exactly when the check was recorded.
        EXPECT_EQ(popup.isVisible(), !c.chosen) << c.typed;
        EXPECT_EQ(popup.idMessage()->text().isEmpty(), bool(c.chosen)) << c.typed;
    }
}

}  // namespace
