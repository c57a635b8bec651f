/*
 * Each test builds a BoardFixture, writes room state into its ini file or edits the board model,
 * starts the board and has the BoardWindow take in the model through renderChanges(). Panels are
 * then checked through their shown() captions, grabbed pixels, part rectangles, geometry and the
 * window's click signals. The ini is always written before f.start(), because the board reads the
 * file when it starts, and model edits made later are followed by renderChanges() before anything
 * is looked at. Geometry is written in design pixels times the smaller of width/kDesignWidth and
 * height/kDesignHeight.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <cmath>

#include "board/StoredRoomState.h"
#include "board/ui/BoardWindow.h"
#include "board/ui/MorningCallAlert.h"
#include "board/ui/RoomPanel.h"
#include "controls/PaintedFrame.h"
#include "store/IniStore.h"
#include "support/Fakes.h"

namespace {

template <typename T>
T* child(QWidget& w, const QString& name) {
    // A missing control adds a non-fatal failure naming it and returns null, so the report says
    // which name was not found rather than only crashing.
    T* found = w.findChild<T*>(name);
    if (!found) ADD_FAILURE() << "no control " << name.toStdString();
    return found;
}

// The colour a panel shows at a part's top left corner, clear of its text.
QColor cornerOf(RoomPanel* panel, RoomPanel::Part part) {
    // A fresh grab is taken on every call, so the colour is whatever the panel paints now. The (1,
    // 1) offset keeps the sample off the part's outer edge.
    return panel->grab().toImage().pixelColor(panel->partRect(part).topLeft() + QPoint(1, 1));
}

// Whether a part shows anything but one flat colour.
bool drawsSomething(RoomPanel* panel, RoomPanel::Part part) {
    // Every pixel of the part is compared with its top-left pixel, and the first one that differs
    // returns true. An empty part rectangle runs no loop and counts as drawing nothing.
    const QImage image = panel->grab().toImage().copy(panel->partRect(part));
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != image.pixel(0, 0)) return true;
    return false;
}

// Only slots 1, 2 and 8 get a Panel key, so slot 3 stays hidden (checked at the end). LName gives
// the room number, rStatus the state through storedText(), and Memo the panel's tooltip.
TEST(BoardWindow, ShowsTheRestoredRooms) {
    BoardFixture f;
    {
        // The inner block ends this IniStore before the board starts on the same file.
        IniStore ini(f.iniPath());
        ini.writeString(QStringLiteral("Motel"), QStringLiteral("Coname"),
                        QStringLiteral("타볼렌 모텔"));
        for (int n : {1, 2, 8})
            ini.writeInteger(QStringLiteral("Panel"), QStringLiteral("P%1").arg(n), 1);
        ini.writeString(QStringLiteral("Name"), QStringLiteral("LName1"), QStringLiteral("101"));
        ini.writeString(QStringLiteral("rStatus"), QStringLiteral("r1"),
                        storedText(RoomState::Overnight));
        ini.writeInteger(QStringLiteral("Sleep"), QStringLiteral("r1"), 1);
        ini.writeString(QStringLiteral("Name"), QStringLiteral("LName2"), QStringLiteral("102"));
        ini.writeString(QStringLiteral("rStatus"), QStringLiteral("r2"),
                        storedText(RoomState::GuestOut));
        ini.writeString(QStringLiteral("Memo"), QStringLiteral("r2"), QStringLiteral("늦게 도착"));
    }
    BoardWindow window(f.board, f.assets);
    f.start();
    window.renderChanges();
    window.resize(BoardWindow::kDesignWidth, BoardWindow::kDesignHeight);
    window.show();
    // Any error box at start-up means the ini was not read as written. The joined texts go into
    // the failure message.
    ASSERT_TRUE(f.dialogs.errors.isEmpty()) << f.dialogs.errors.join(';').toStdString();

    using Part = RoomPanel::Part;
    RoomPanel* panel1 = window.panel(1);
    EXPECT_EQ(panel1->shown().labelCaption, QStringLiteral("숙 박"));
    EXPECT_EQ(panel1->shown().buttonCaption, QStringLiteral("101"));
    // The state label's colour follows the state: red for the overnight room 101 here, and yellow
    // for the guest-out room 102 below.
    EXPECT_EQ(cornerOf(panel1, Part::StateLabel), QColor(255, 0, 0));
    EXPECT_TRUE(drawsSomething(panel1, Part::StatePicture));
    EXPECT_TRUE(drawsSomething(panel1, Part::KindButton));

    RoomPanel* panel2 = window.panel(2);
    EXPECT_EQ(panel2->shown().labelCaption, QStringLiteral("외 출"));
    EXPECT_EQ(cornerOf(panel2, Part::StateLabel), QColor(255, 255, 0));
    EXPECT_EQ(panel2->toolTip(), QStringLiteral("늦게 도착"));

    // A slot without a room number shows "호수" and no stay kind button.
    RoomPanel* panel8 = window.panel(8);
    // Slot 8 has a panel but no LName, so its button shows the placeholder and its kind button
    // part stays one flat colour.
    EXPECT_EQ(panel8->shown().buttonCaption, QStringLiteral("호수"));
    EXPECT_FALSE(drawsSomething(panel8, Part::KindButton));
    EXPECT_TRUE(panel8->isVisible());
    EXPECT_FALSE(window.panel(3)->isVisible());

    EXPECT_EQ(child<PaintedFrame>(window, QStringLiteral("businessName"))->caption(),
              QStringLiteral("타볼렌 모텔"));
    EXPECT_EQ(child<QLabel>(window, QStringLiteral("lastEventWord"))->text(),
              QStringLiteral("신호대기"));

    // Panels stand in a grid of 6 columns, in design pixels at scale 1.
    EXPECT_EQ(child<QWidget>(window, QStringLiteral("roomPanel8"))->geometry(),
              QRect(162 + 161, 29 + 66, 161, 68));
}

// At exactly twice the design size both ratios give 2, so every design number doubles. Slot 7
// starts the second row of six: left 2*162, top 2*(29+66). The state label's 24-pixel font becomes
// 48.
TEST(BoardWindow, ScalesUniformlyAndForwardsClicks) {
    BoardFixture f;
    BoardWindow window(f.board, f.assets);
    f.start();
    window.renderChanges();
    window.resize(BoardWindow::kDesignWidth * 2, BoardWindow::kDesignHeight * 2);
    window.show();
    using Part = RoomPanel::Part;
    RoomPanel* panel = window.panel(7);
    EXPECT_EQ(panel->geometry(), QRect(2 * 162, 2 * (29 + 66), 2 * 161, 2 * 68));
    EXPECT_EQ(panel->fontPixels(Part::StateLabel), 48);
    EXPECT_EQ(panel->partRect(Part::StateLabel), QRect(2 * 61, 2 * 6, 2 * 63, 2 * 24));

    // The view is edited directly on the model. viewChanged(7) and renderChanges() then bring it
    // to the panel, and only after that is the kind button there to be clicked.
    f.board.editView(7).visible = true;
    f.board.editView(7).kindVisible = true;
    f.board.viewChanged(7);
    window.renderChanges();
    QSignalSpy labels(&window, &BoardWindow::labelClicked);
    QSignalSpy buttons(&window, &BoardWindow::roomButtonClicked);
    QSignalSpy kinds(&window, &BoardWindow::kindClicked);
    // The centre of a part in panel coordinates, used as the mouse position for QTest.
    const auto at = [panel](Part part) { return panel->partRect(part).center(); };
    QTest::mouseClick(panel, Qt::LeftButton, {}, at(Part::StateLabel));
    QTest::mouseClick(panel, Qt::LeftButton, {}, at(Part::RoomButton));
    QTest::mouseClick(panel, Qt::LeftButton, {}, at(Part::KindButton));
    // Neither a press that ends on another part nor a click beside the parts is a click.
    QTest::mousePress(panel, Qt::LeftButton, {}, at(Part::StateLabel));
    QTest::mouseRelease(panel, Qt::LeftButton, {}, at(Part::RoomButton));
    QTest::mouseClick(panel, Qt::LeftButton, {}, at(Part::ElapsedTime));
    QTest::mouseClick(panel, Qt::RightButton, {}, at(Part::RoomButton));
    ASSERT_EQ(labels.size(), 1);
    // The signal's first argument is the slot number of the panel that was clicked.
    EXPECT_EQ(labels[0][0].toInt(), 7);
    ASSERT_EQ(buttons.size(), 1);
    EXPECT_EQ(buttons[0][0].toInt(), 7);
    ASSERT_EQ(kinds.size(), 1);
    EXPECT_EQ(kinds[0][0].toInt(), 7);

    // A hidden stay kind button takes no click.
    f.board.editView(7).kindVisible = false;
    f.board.viewChanged(7);
    window.renderChanges();
    // With kindVisible off, the same click leaves the kind spy at the one signal it already had.
    QTest::mouseClick(panel, Qt::LeftButton, {}, at(Part::KindButton));
    EXPECT_EQ(kinds.size(), 1);
}

// Each row of the table pairs a command with its button's object name and caption. UseWindows is
// the one button with empty text. Clicking a button must append exactly its command to clicked.
TEST(BoardWindow, ToolbarButtonsForwardTheirCommandAndShowTheSignIn) {
    BoardFixture f;
    f.start();
    BoardWindow window(f.board, f.assets);
    const struct {
        ToolbarButton button;
        const char* name;
        const char* caption;
    } buttons[] = {
        {ToolbarButton::EnvironmentSetup, "spBB", "환경정보"},
        {ToolbarButton::DailySettlement, "spDay", "일결산"},
        {ToolbarButton::MonthlySettlement, "spMonth", "월결산"},
        {ToolbarButton::MorningCalls, "spMoning", "모닝콜/ 메모"},
        {ToolbarButton::SignIn, "spLogIn", "사용자인증"},
        {ToolbarButton::Backup, "spFileCopy", "자료복사"},
        {ToolbarButton::About, "spAbout", "프로그램 A/S"},
        {ToolbarButton::ShutDown, "spClose", "종료"},
        {ToolbarButton::UseWindows, "spMini", ""},
    };
    QList<ToolbarButton> clicked;
    // Signal arguments are collected in order, so clicked.last() is the command of the button
    // clicked last.
    QObject::connect(&window, &BoardWindow::toolbarClicked, [&](ToolbarButton b) { clicked << b; });
    for (const auto& b : buttons) {
        auto* button = child<QToolButton>(window, QString::fromLatin1(b.name));
        ASSERT_TRUE(button);
        EXPECT_EQ(button->text(), QString::fromUtf8(b.caption));
        button->click();
        EXPECT_EQ(clicked.last(), b.button) << b.name;
    }
    // Nine clicks and nine signals: no button emits more than once.
    EXPECT_EQ(clicked.size(), 9);

    // setSignIn swaps both the caption and the icon. The icon check only passes if the picture
    // named here can be loaded through the fixture's assets.
    window.setSignIn(QStringLiteral("공급업체인증해제"), QStringLiteral("lockO.bmp"));
    EXPECT_EQ(window.toolbarButton(ToolbarButton::SignIn)->text(),
              QStringLiteral("공급업체인증해제"));
    EXPECT_FALSE(window.toolbarButton(ToolbarButton::SignIn)->icon().isNull());
}

// Each screen size is checked against the uniform factor s. The left column and the fonts scale by
// s, while the title strip and the six panel columns stretch over the full width.
TEST(BoardWindow, RoomsTakeTheWholeWidthOfAWideScreen) {
    BoardFixture f;
    BoardWindow window(f.board, f.assets);
    f.start();
    window.renderChanges();
    window.show();
    const QSize sizes[] = {{1280, 1024},
                           {1920, 1080},
                           {1920, 1200},
                           {2560, 1080},
                           {BoardWindow::kDesignWidth * 2, BoardWindow::kDesignHeight * 2}};
    for (const QSize& size : sizes) {
        SCOPED_TRACE(QStringLiteral("%1x%2").arg(size.width()).arg(size.height()).toStdString());
        window.resize(size);
        // A size the window refuses would make every later number meaningless, so this stops the
        // loop.
        ASSERT_EQ(window.size(), size);
        // s is the smaller ratio, so whichever side would overflow decides. For the doubled design
        // size both ratios are 2, and px(162) is 324.
        const double s = std::min(double(size.width()) / BoardWindow::kDesignWidth,
                                  double(size.height()) / BoardWindow::kDesignHeight);
        // std::lround rounds halves away from zero: at s = 1.5, px(165) is 247.5, which rounds to
        // 248.
        const auto px = [s](int design) { return int(std::lround(design * s)); };

        // The left column and the title strip as at the uniform factor.
        EXPECT_EQ(child<QWidget>(window, QStringLiteral("leftColumn"))->width(), px(165));
        EXPECT_EQ(child<QWidget>(window, QStringLiteral("titleStrip"))->width(), size.width());

        // Six panels side by side from the left column to the right margin.
        const QRect first = child<QWidget>(window, QStringLiteral("roomPanel1"))->geometry();
        const QRect last = child<QWidget>(window, QStringLiteral("roomPanel72"))->geometry();
        EXPECT_EQ(first.left(), px(162));
        EXPECT_EQ(first.top(), px(29));
        // The last column must end 4 design pixels from the right edge, give or take 1 pixel,
        // because the stretched width is rounded.
        EXPECT_NEAR(size.width() - (last.right() + 1), px(4), 1);
        // Panel 72 is in row 12, whose top is 29 + 66*11. Adding the 68-pixel panel height puts
        // its bottom at 823 design pixels, which is 1646 at s = 2.
        EXPECT_EQ(last.bottom() + 1, px(29 + 66 * 11 + 68));
        // Neighbouring panels in the first row touch exactly, and their widths may differ by at
        // most one pixel from rounding.
        for (int n = 2; n <= 6; ++n) {
            const QRect left =
                child<QWidget>(window, QStringLiteral("roomPanel%1").arg(n - 1))->geometry();
            const QRect right =
                child<QWidget>(window, QStringLiteral("roomPanel%1").arg(n))->geometry();
            EXPECT_EQ(right.left(), left.right() + 1) << n;
            EXPECT_NEAR(right.width(), first.width(), 1) << n;
        }

        // Texts keep the uniform size, pictures their shape, and every
        // control stays inside its panel.
        using Part = RoomPanel::Part;
        const RoomPanel* panel = window.panel(1);
        EXPECT_EQ(panel->fontPixels(Part::StateLabel), px(24));
        EXPECT_EQ(panel->fontPixels(Part::StartTime), px(13));
        const QRect picture = panel->partRect(Part::StatePicture);
        // However wide the panel gets, the state picture stays square within one pixel.
        EXPECT_NEAR(picture.width(), picture.height(), 1);
        // Part rectangles are in panel coordinates, so each one must fit in a rectangle of the
        // panel's size placed at the origin.
        for (int part = 0; part < RoomPanel::kParts; ++part) {
            const QRect r = panel->partRect(static_cast<Part>(part));
            EXPECT_TRUE(QRect(QPoint(), first.size()).contains(r)) << part;
        }
    }
}

// A full board: every slot has a panel and a room with its key.
void writeFullBoard(const QString& iniPath) {
    IniStore ini(iniPath);
    for (int n = 1; n <= BoardModel::kSlots; ++n) {
        ini.writeInteger(QStringLiteral("Panel"), QStringLiteral("P%1").arg(n), 1);
        // The room number is 100 times the row plus the column: n = 7 gives 100*2 + 1 = 201, and n
        // = 72 gives 1206.
        ini.writeString(QStringLiteral("Name"), QStringLiteral("LName%1").arg(n),
                        QString::number(100 * ((n - 1) / 6 + 1) + (n - 1) % 6 + 1));
        ini.writeInteger(QStringLiteral("RoomKey"), QStringLiteral("r%1").arg(n), 128 + n);
        ini.writeString(QStringLiteral("rStatus"), QStringLiteral("r%1").arg(n), storedText(RoomState::DayUse));
    }
}

// Every panel lies inside the window and clear of every line the strip shows.
void expectRoomsUncovered(BoardWindow& window) {
    // A failed ASSERT here only returns from this helper, and the calling test goes on to its next
    // check.
    const QWidget* strip = window.findChild<QWidget*>(QStringLiteral("messageStrip"));
    ASSERT_TRUE(strip);
    ASSERT_TRUE(strip->isVisible());
    std::vector<QRect> lines;
    // Each visible child of the strip is moved from strip coordinates into window coordinates, so
    // it can be compared with the panel geometries.
    for (const QWidget* line : strip->findChildren<QWidget*>())
        if (line->isVisible())
            lines.push_back(QRect(strip->mapTo(&window, line->pos()), line->size()));
    ASSERT_FALSE(lines.empty());
    for (int n = 1; n <= BoardModel::kSlots; ++n) {
        const QWidget* panel = window.panel(n);
        ASSERT_TRUE(panel->isVisible()) << n;
        EXPECT_TRUE(window.rect().contains(panel->geometry())) << "room panel " << n;
        for (const QRect& line : lines)
            EXPECT_FALSE(panel->geometry().intersects(line)) << "room panel " << n;
    }
}

// With a full board every panel is visible, so a strip that pushed into the room area would be
// caught on every slot. The strip stays hidden while there is neither a message nor a warning.
TEST(BoardWindow, TheMessageLineAndTheStorageWarningNeverCoverARoom) {
    BoardFixture f;
    writeFullBoard(f.iniPath());
    BoardWindow window(f.board, f.assets);
    f.start();
    window.renderChanges();
    window.show();
    auto* strip = child<QWidget>(window, QStringLiteral("messageStrip"));
    auto* notice = child<QLabel>(window, QStringLiteral("noticeLine"));
    auto* warning = child<QLabel>(window, QStringLiteral("storageWarning"));
    ASSERT_TRUE(strip && notice && warning);
    EXPECT_FALSE(strip->isVisible());  // nothing to say, no room taken

    // Twelve copies of the port's error make the message far too long for one line, which forces
    // it to be shortened.
    const QString port = QStringLiteral("직렬 포트를 열 수 없습니다: /dev/ttyS1 (%1)")
                             .arg(QString(QStringLiteral("Error opening port; ")).repeated(12));
    f.board.notify(port);
    // The storage warning: the room-state file cannot be replaced.
    QFile::remove(f.iniPath());
    // A directory now sits at the ini path, so the room-state file cannot be written.
    ASSERT_TRUE(QDir().mkdir(f.iniPath()));
    // The controller block is fed in before writeStep(), and that step fails on the directory and
    // leaves a storage warning.
    f.board.onControllerBlock(QByteArray("\x81\x01", 2));
    f.board.writeStep();
    ASSERT_FALSE(f.board.storageWarning().isEmpty());

    for (const QSize size : {QSize(1280, 1024), QSize(1920, 1080), QSize(1920, 1200)}) {
        SCOPED_TRACE(QStringLiteral("%1x%2").arg(size.width()).arg(size.height()).toStdString());
        window.resize(size);
        ASSERT_EQ(window.size(), size);
        EXPECT_TRUE(notice->isVisible());
        EXPECT_TRUE(warning->isVisible());
        expectRoomsUncovered(window);
        // Too long for its place: shortened, and whole as the tooltip.
        EXPECT_TRUE(notice->text().endsWith(QChar(0x2026))) << notice->text().toStdString();
        EXPECT_TRUE(notice->toolTip().endsWith(port));
        EXPECT_EQ(warning->toolTip(), f.board.storageWarning());
        // The shortened text must really fit: its drawn width is no wider than the label.
        EXPECT_LE(notice->fontMetrics().horizontalAdvance(notice->text()), notice->width());
    }

    // Several messages: the newest with their count, all of them in the tooltip.
    f.board.notify(QStringLiteral("일결산 파일을 쓸 수 없습니다"));
    // Two more messages make three in all. The line shows the newest one with the count 3, and the
    // tooltip has one line per message.
    f.board.notify(QStringLiteral("일결산 파일을 쓸 수 없습니다"));
    EXPECT_TRUE(notice->text().contains(QStringLiteral("일결산 파일을 쓸 수 없습니다")));
    EXPECT_TRUE(notice->text().endsWith(QStringLiteral("(3건)"))) << notice->text().toStdString();
    EXPECT_EQ(notice->toolTip().split(QLatin1Char('\n')).size(), 3);

    // Put away with a click, the message line leaves the warning alone.
    QTest::mouseClick(strip, Qt::LeftButton, {}, notice->geometry().center());
    EXPECT_FALSE(notice->isVisible());
    EXPECT_TRUE(warning->isVisible());
    expectRoomsUncovered(window);
    // With the disk back the strip goes and the rooms take the height again.
    ASSERT_TRUE(QDir().rmdir(f.iniPath()));
    f.board.writeStep();
    ASSERT_TRUE(f.board.storageWarning().isEmpty());
    EXPECT_FALSE(strip->isVisible());
    const double s =
        std::min(1920.0 / BoardWindow::kDesignWidth, 1200.0 / BoardWindow::kDesignHeight);
    EXPECT_EQ(window.panel(72)->geometry().bottom() + 1, int(std::lround((29 + 66 * 11 + 68) * s)));
}

// A due morning call: the panel blinks, a box that holds nothing up names the
// room and the time, and its 확인 ends both; no sound device is said in it.
TEST(BoardWindow, DueMorningCallBlinksAndShowsAConfirmBox) {
    // The memo on slot 2 paints a gold mark in the panel's corner. The clock is set five seconds
    // past a 07:00 call, so the call is due, and the sound device is off so the alert's sound line
    // reports that.
    BoardFixture f;
    {
        IniStore ini(f.iniPath());
        ini.writeString(QStringLiteral("Name"), QStringLiteral("LName2"), QStringLiteral("102"));
        ini.writeInteger(QStringLiteral("Panel"), QStringLiteral("P2"), 1);
        ini.writeString(QStringLiteral("Memo"), QStringLiteral("r2"), QStringLiteral("조식 2인"));
    }
    f.start();
    BoardWindow window(f.board, f.assets);
    window.show();
    MorningCallAlert* alert = window.morningCallAlert();
    EXPECT_FALSE(alert->isVisible());
    RoomPanel* panel = window.panel(2);
    // The memo's mark in the panel's corner.
    EXPECT_EQ(panel->grab().toImage().pixelColor(3, 3), QColor(0xFF, 0xD7, 0x00));

    f.sound.device = false;
    f.clock.set(QDateTime(QDate(2006, 4, 2), QTime(7, 0, 5)));
    // The call is set on the model after the window is shown, so it only reaches the alert and the
    // panel through renderChanges().
    f.board.setMorningCall(2, QStringLiteral("2006-04-02 07:00"), QStringLiteral("2006-04-02 07:00"));
    window.renderChanges();
    EXPECT_TRUE(alert->isVisible());
    EXPECT_FALSE(alert->isModal());
    EXPECT_TRUE(alert->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(alert->lines(), QStringList{QStringLiteral("102호  모닝콜 07:00")});
    EXPECT_TRUE(alert->soundLine().startsWith(QStringLiteral("소리 장치가 없어")));
    // blink() flips the panel's phase. A second call is made if the first left it off, so the
    // magenta at the bottom centre is checked in the on phase.
    const bool first = panel->blinkOn();
    window.blink();
    EXPECT_NE(panel->blinkOn(), first);
    if (!panel->blinkOn()) window.blink();
    EXPECT_EQ(panel->grab().toImage().pixelColor(panel->width() / 2, panel->height() - 3),
              QColor(0xFF, 0x00, 0xFF));

    // Each due call has its own confirm button, named after its slot number.
    QTest::mouseClick(alert->findChild<QPushButton*>(QStringLiteral("confirmCall2")),
                      Qt::LeftButton);
    window.renderChanges();
    EXPECT_FALSE(alert->isVisible());
    EXPECT_FALSE(panel->blinkOn());
    // The confirmation is written to the event log in the room's name. It is done without any
    // question or error box from the Dialogs fake.
    EXPECT_EQ(f.board.eventLog().lines().last(), QStringLiteral("102호 모닝콜확인"));
    EXPECT_TRUE(f.dialogs.questions.isEmpty() && f.dialogs.errors.isEmpty());
}

// A business name too long for its plate is drawn smaller or on two lines,
// never cut at the plate's edge.
TEST(BoardWindow, LongBusinessNameIsShownWhole) {
    // The frame is 165x36 with a bold 21-pixel font and fitsCaption on. Dark ink must stay more
    // than two pixels from either side for a short name, a long one and a very long one.
    PaintedFrame frame;
    frame.setColor(Qt::white);
    QFont font(QStringLiteral("굴림체"));
    font.setBold(true);
    font.setPixelSize(21);
    frame.setFont(font);
    frame.resize(165, 36);
    frame.setFitsCaption(true);
    // The frame is scanned inside a 2-pixel border for pixels with grey below 128, and the lambda
    // returns the first and last columns that have any. With no ink found, the result is (width,
    // -1).
    const auto inkColumns = [&](const QString& caption) {
        frame.setCaption(caption);
        const QImage image = frame.grab().toImage();
        int first = image.width(), last = -1;
        for (int x = 2; x < image.width() - 2; ++x)
            for (int y = 2; y < image.height() - 2; ++y)
                if (qGray(image.pixel(x, y)) < 128) {
                    first = std::min(first, x);
                    last = std::max(last, x);
                }
        return std::pair{first, last};
    };
    // Whole: the ink keeps a margin on both sides, however long the name.
    for (const char* name : {"해오름", "해오름 비즈니스 호텔 앤 모텔", "가나다라마바사아자차카타파하거너더러머버서어저"}) {
        SCOPED_TRACE(name);
        const auto [first, last] = inkColumns(QString::fromUtf8(name));
        EXPECT_GT(first, 2);
        EXPECT_LT(last, frame.width() - 3);
    }
}

}  // namespace
