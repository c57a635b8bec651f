/*
 * Builds the environment setup dialog from three group boxes and a rates button. It fills the
 * boxes from EnvironmentSetup and forwards each press to the matching EnvironmentSetup call, which
 * stores the change and reports on its own. The window keeps no copy of the stored values:
 * businessEdited and portEdited compare the boxes against setup_ each time they are asked, so
 * hasUnsavedChanges is true exactly while a box differs from what is stored. The saveChanges
 * override registers the business first and only then the port.
 */
#include "admin/EnvironmentSetupWindow.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTabBar>
#include <QVBoxLayout>

#include "board/BoardModel.h"

namespace {
// Each box gets its own palette, so only that box's base colour changes.
QLineEdit* coloured(QWidget* parent, const QString& name, const QColor& colour) {
    auto* box = new QLineEdit(parent);
    box->setObjectName(name);
    QPalette p = box->palette();
    p.setColor(QPalette::Base, colour);
    box->setPalette(p);
    return box;
}

QPushButton* button(QWidget* parent, const QString& name, const QString& caption) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    // Not auto-default, so the dialog never makes this button its default and Return typed in a
    // box does not press it.
    b->setAutoDefault(false);
    return b;
}
}  // namespace

EnvironmentSetupWindow::EnvironmentSetupWindow(EnvironmentSetup& setup, QWidget* parent,
                                               const QString& devRoot)
    : EditingDialog(setup.board().context().dialogs, parent,
                    Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      setup_(setup) {
    setObjectName(QStringLiteral("environmentSetupWindow"));
    setWindowTitle(QStringLiteral("Tavolen 환경정보"));
    QFont font(QStringLiteral("굴림"));
    font.setPixelSize(12);
    setFont(font);

    auto* tabs = new QTabBar(this);
    tabs->setObjectName(QStringLiteral("tabs"));
    tabs->setShape(QTabBar::RoundedNorth);
    tabs->addTab(QStringLiteral("일반사항"));
    tabs->addTab(QStringLiteral("닫기"));
    // The tab bar serves as a menu. Clicking the second tab is a close request through closeAsked,
    // and the first tab is the only page.
    connect(tabs, &QTabBar::tabBarClicked, this, [this](int index) {
        if (index == 1) closeAsked();
    });

    const QColor lightGreen(0xC0, 0xFF, 0xC0);
    auto* business = new QGroupBox(QStringLiteral("상호내역"), this);
    auto* businessGrid = new QGridLayout(business);
    name_ = coloured(business, QStringLiteral("businessNameBox"), lightGreen);
    representative_ = coloured(business, QStringLiteral("representativeBox"), lightGreen);
    telephone_ = coloured(business, QStringLiteral("telephoneBox"), lightGreen);
    // These boxes take focus only from a click, so Tab skips them.
    for (QLineEdit* box : {name_, representative_, telephone_}) box->setFocusPolicy(Qt::ClickFocus);
    businessGrid->addWidget(new QLabel(QStringLiteral("♨상호명"), business), 0, 0);
    businessGrid->addWidget(name_, 0, 1);
    businessGrid->addWidget(new QLabel(QStringLiteral("☞대표자명"), business), 1, 0);
    businessGrid->addWidget(representative_, 1, 1);
    businessGrid->addWidget(new QLabel(QStringLiteral("☏전화번호"), business), 2, 0);
    businessGrid->addWidget(telephone_, 2, 1);
    auto* registerButton =
        button(business, QStringLiteral("registerButton"), QStringLiteral("등 록"));
    registerButton->setMinimumHeight(60);
    businessGrid->addWidget(registerButton, 0, 2, 3, 1);

    auto* places = new QGroupBox(QStringLiteral("룸위치설정"), this);
    auto* placesGrid = new QGridLayout(places);
    x_ = coloured(places, QStringLiteral("columnBox"), Qt::white);
    // One character from 1 to 6; the empty string also passes, so the box can be cleared.
    x_->setMaxLength(1);
    // Only the digits 1 to 6 can be typed; a pasted text is checked on the press.
    x_->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[1-6]?")), x_));
    // The row box takes two characters and has no validator, so its text is checked only by
    // EnvironmentSetup when a button is pressed.
    y_ = coloured(places, QStringLiteral("rowBox"), QColor(0xFF, 0xFF, 0xC0));
    y_->setMaxLength(2);
    placesGrid->addWidget(new QLabel(QStringLiteral("가로위치"), places), 0, 0);
    placesGrid->addWidget(x_, 0, 1);
    placesGrid->addWidget(new QLabel(QStringLiteral("세로위치"), places), 1, 0);
    placesGrid->addWidget(y_, 1, 1);
    auto* create = button(places, QStringLiteral("createButton"), QStringLiteral("생성"));
    auto* remove = button(places, QStringLiteral("removeButton"), QStringLiteral("제거"));
    auto* removeAll = button(places, QStringLiteral("removeAllButton"), QStringLiteral("전체제거"));
    placesGrid->addWidget(create, 0, 2);
    placesGrid->addWidget(remove, 1, 2);
    placesGrid->addWidget(removeAll, 0, 3, 2, 1);

    auto* com = new QGroupBox(QStringLiteral("COM 포트 설정"), this);
    auto* comRow = new QHBoxLayout(com);
    port_ = new QComboBox(com);
    port_->setObjectName(QStringLiteral("portChoice"));
    port_->addItems(EnvironmentSetup::availablePorts(devRoot));
    const QString current = setup_.port();
    // setCurrentText on a non-editable combo selects only an item that already exists. A stored
    // port that is not among the present ones is therefore added first. Without it the first item
    // would show and portEdited would report a change at once.
    if (port_->findText(current) < 0) port_->addItem(current);
    port_->setCurrentText(current);
    comRow->addWidget(port_, 1);
    auto* savePortButton = button(com, QStringLiteral("savePortButton"), QStringLiteral("저장"));
    comRow->addWidget(savePortButton);
    auto* ratesButton = button(this, QStringLiteral("ratesButton"), QStringLiteral("요금표"));

    auto* page = new QVBoxLayout(this);
    page->addWidget(tabs);
    page->addWidget(business);
    page->addWidget(places);
    page->addWidget(com);
    page->addWidget(ratesButton);

    // Filled from the stored values, so businessEdited starts false.
    const EnvironmentSetup::Business b = setup_.business();
    name_->setText(b.name);
    representative_->setText(b.representative);
    telephone_->setText(b.telephone);

    connect(registerButton, &QPushButton::clicked, this, &EnvironmentSetupWindow::registerBusiness);
    connect(create, &QPushButton::clicked, this, &EnvironmentSetupWindow::createRoom);
    connect(remove, &QPushButton::clicked, this, &EnvironmentSetupWindow::removeRoom);
    // The result is not used; EnvironmentSetup tells any refusal itself.
    connect(removeAll, &QPushButton::clicked, this, [this] { setup_.removeAll(); });
    connect(savePortButton, &QPushButton::clicked, this, &EnvironmentSetupWindow::savePort);
    connect(ratesButton, &QPushButton::clicked, this, [this] {
        if (openRates) openRates();
    });
    resize(360, 340);
}

bool EnvironmentSetupWindow::registerBusiness() {
    return setup_.registerBusiness({name_->text(), representative_->text(), telephone_->text()});
}

// Compares field by field with what is stored now. After a refused register the boxes still
// differ, so closing asks again.
bool EnvironmentSetupWindow::businessEdited() const {
    const EnvironmentSetup::Business b = setup_.business();
    return name_->text() != b.name || representative_->text() != b.representative ||
           telephone_->text() != b.telephone;
}

bool EnvironmentSetupWindow::portEdited() const { return port_->currentText() != setup_.port(); }

bool EnvironmentSetupWindow::hasUnsavedChanges() const { return businessEdited() || portEdited(); }

// A refused business stops here and leaves the port unsaved.
bool EnvironmentSetupWindow::saveChanges() {
    if (businessEdited() && !registerBusiness()) return false;
    // A port stored but not opened yet is stored: the link keeps trying.
    if (portEdited()) savePort();
    // The result comes from portEdited rather than from savePort: it is true once the stored port
    // equals the choice, whether or not the port opened.
    return !portEdited();
}

// The boxes are copied into a Position, which the command may rewrite. Both boxes are then set
// from it whether the command succeeded or not, and the command's result is not used.
void EnvironmentSetupWindow::withPosition(
    bool (EnvironmentSetup::*command)(EnvironmentSetup::Position&)) {
    EnvironmentSetup::Position boxes{x_->text(), y_->text()};
    (setup_.*command)(boxes);
    x_->setText(boxes.x);
    y_->setText(boxes.y);
}

void EnvironmentSetupWindow::createRoom() { withPosition(&EnvironmentSetup::createRoom); }
void EnvironmentSetupWindow::removeRoom() { withPosition(&EnvironmentSetup::removeRoom); }
bool EnvironmentSetupWindow::savePort() { return setup_.savePort(port_->currentText()); }
