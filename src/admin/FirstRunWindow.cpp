/*
 * Builds a one-form window for the first start and stores its three answers through
 * EnvironmentSetup. wanted decides whether the window is needed. store checks the name, then asks
 * for the supplier's sign-in unless the session already has grade 3. It then registers the
 * business, creates the room panels six to a row, saves the port, reports what it did and closes.
 * A failing step stops store and leaves in place whatever the earlier steps stored.
 */
#include "admin/FirstRunWindow.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "admin/EnvironmentSetup.h"
#include "board/BoardModel.h"

FirstRunWindow::FirstRunWindow(EnvironmentSetup& setup, std::function<bool()> signInSupplier,
                               QWidget* parent, const QString& devRoot)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint),
      setup_(setup),
      signInSupplier_(std::move(signInSupplier)) {
    setObjectName(QStringLiteral("firstRunWindow"));
    setWindowTitle(QStringLiteral("Tavolen 처음 설정"));
    setWindowModality(Qt::NonModal);
    QFont font(QStringLiteral("굴림"));
    font.setPixelSize(14);
    setFont(font);

    auto* page = new QVBoxLayout(this);
    auto* welcome = new QLabel(
        QStringLiteral("처음 시작하셨습니다. 아래 세 가지를 정하고 저장하면 보드에 객실 자리가 "
                       "생기고 컨트롤러 포트가 열립니다.\n저장에는 공급업체 암호가 필요합니다. "
                       "나중에 환경정보에서 언제든 바꿀 수 있습니다."),
        this);
    welcome->setWordWrap(true);
    page->addWidget(welcome);

    auto* form = new QFormLayout;
    name_ = new QLineEdit(this);
    name_->setObjectName(QStringLiteral("businessNameBox"));
    form->addRow(QStringLiteral("상호명"), name_);
    port_ = new QComboBox(this);
    port_->setObjectName(QStringLiteral("portChoice"));
    // The ports this PC has first: the COM names stand for no device here.
    QStringList devices, names;
    // Entries are split by the COM prefix and the devices go first. The preselected first item is
    // therefore a device when one was found, and COM1 otherwise.
    for (const QString& p : EnvironmentSetup::availablePorts(devRoot))
        (p.startsWith(QStringLiteral("COM")) ? names : devices) << p;
    port_->addItems(devices + names);
    form->addRow(QStringLiteral("컨트롤러 포트"), port_);
    // Shown only when no device was found and only the COM names remain.
    if (devices.isEmpty()) {
        auto* none = new QLabel(
            QStringLiteral("이 PC에서 찾은 직렬 포트가 없습니다. USB 변환기를 연결하면 "
                           "환경정보의 COM 포트 설정에 나타납니다."),
            this);
        none->setObjectName(QStringLiteral("noPortLine"));
        none->setWordWrap(true);
        form->addRow(QString(), none);
    }
    rooms_ = new QSpinBox(this);
    rooms_->setObjectName(QStringLiteral("roomCountBox"));
    rooms_->setRange(1, BoardModel::kSlots);
    // Twelve by default, which is two full rows of six.
    rooms_->setValue(12);
    rooms_->setSuffix(QStringLiteral(" 개 (한 줄에 6개씩)"));
    form->addRow(QStringLiteral("객실 자리"), rooms_);
    page->addLayout(form);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* save = new QPushButton(QStringLiteral("공급업체 암호로 저장"), this);
    save->setObjectName(QStringLiteral("saveButton"));
    auto* later = new QPushButton(QStringLiteral("나중에"), this);
    later->setObjectName(QStringLiteral("laterButton"));
    buttons->addWidget(save);
    buttons->addWidget(later);
    page->addLayout(buttons);
    connect(save, &QPushButton::clicked, this, &FirstRunWindow::store);
    connect(later, &QPushButton::clicked, this, &QWidget::close);
    setMinimumWidth(480);
    adjustSize();
    // In the middle of the board it greets.
    if (parent) move(parent->geometry().center() - rect().center());
}

bool FirstRunWindow::wanted(EnvironmentSetup& setup) {
    BoardModel& board = setup.board();
    // A stored name, or a panel in any slot from 1 to kSlots, means the board is already set up.
    if (!setup.business().name.isEmpty()) return false;
    for (int n = 1; n <= BoardModel::kSlots; ++n)
        if (board.slot(n).hasPanel != 0) return false;
    return true;
}

bool FirstRunWindow::store() {
    BoardModel& board = setup_.board();
    // Checked before the password, so a blank name costs no sign-in; a name made only of spaces
    // counts as blank.
    if (name_->text().trimmed().isEmpty()) {
        board.showError(QStringLiteral("상호명을 입력해 주십시오"));
        name_->setFocus();
        return false;
    }
    // Grade 3 is taken as already signed in. Otherwise the callback decides, and a missing
    // callback or a failed sign-in returns false with no message from here.
    if (board.context().session.grade != 3 && !(signInSupplier_ && signInSupplier_()))
        return false;
    // Only the trimmed name is stored; the representative and telephone are stored empty.
    if (!setup_.registerBusiness({name_->text().trimmed(), QString(), QString()})) return false;
    const int rooms = rooms_->value();
    for (int n = 1; n <= rooms; ++n) {
        // Slot n goes to column (n-1)%6+1 and row (n-1)/6+1. For example, n = 6 gives column 6,
        // row 1, and n = 7 gives column 1, row 2.
        EnvironmentSetup::Position place{QString::number((n - 1) % 6 + 1),
                                         QString::number((n - 1) / 6 + 1)};
        // Slots that already have a panel are skipped. The first refused creation stops the store,
        // with the business and the earlier rooms already stored.
        if (board.slot(n).hasPanel == 0 && !setup_.createRoom(place)) return false;
    }
    // A port that does not open yet is stored all the same; the link keeps trying.
    const bool portOpen = setup_.savePort(port_->currentText());
    // Whether the port opened changes only the message, not the result.
    board.showInfo(QStringLiteral("저장했습니다: 상호명 %1, 객실 자리 %2개, 컨트롤러 포트 %3%4.\n"
                                  "각 자리의 호수 버튼에서 방번호와 Key값, 요금을 정하십시오.")
                       .arg(name_->text().trimmed())
                       .arg(rooms)
                       .arg(port_->currentText(),
                            portOpen ? QString() : QStringLiteral(" (아직 열리지 않음)")));
    // Closes only after success; each failure above leaves the window open.
    close();
    return true;
}
