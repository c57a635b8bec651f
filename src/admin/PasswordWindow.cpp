/*
 * Builds a fixed-layout sign-in dialog whose password row is always visible and whose
 * change-password area is revealed by growing the window. Two tool switches at the top set the
 * session's gradeToCheck, and the status line names that grade. checkPassword and changePassword
 * pass the boxes' text to PasswordRules and react to the Outcome it returns. designHeight_ is
 * shared by setDesignHeight, toggleChangeArea and centreOnScreen. The constructor therefore sets
 * the height before it centres the window.
 */
#include "admin/PasswordWindow.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

#include "auth/PasswordRules.h"
#include "board/DeskSession.h"
#include "platform/Dialogs.h"
#include "platform/Errors.h"

namespace {
// The window's frame and caption take this much of its outer height.
constexpr int kFrameHeight = 30;
// Fixed client width; centreOnScreen also treats it as the outer width when it centres the window.
constexpr int kWidth = 336;

const QString kWrong = QStringLiteral("암호가 맞지 않습니다");

// Built from the PasswordRules constants, so the count and the seconds always match the rules in
// force.
QString lockedOutMessage() {
    return QStringLiteral("비밀번호를 %1번 잘못 입력했습니다. %2초 후에 다시 시도하십시오.")
        .arg(PasswordRules::kMaxFailures)
        .arg(PasswordRules::kLockSeconds);
}

// Places a named button at an absolute position; the window uses no layout, so every control is
// placed by these coordinates.
QPushButton* button(QWidget* parent, const QString& name, const QString& caption, QRect place) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setGeometry(place);
    return b;
}

// A small switch to another grade: named, but out of the clerk's way.
QPushButton* gradeSwitch(QWidget* parent, const QString& name, const QString& caption, int x) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setGeometry(x, 2, 76, 18);
    b->setFocusPolicy(Qt::NoFocus);
    b->setAutoDefault(false);
    QFont small = b->font();
    small.setPixelSize(11);
    b->setFont(small);
    return b;
}

// Only grades 2 and 3 have their own names; any other value, 0 and 1 included, is shown as 사용자.
QString gradeName(int grade) {
    switch (grade) {
        case 2:
            return QStringLiteral("윈도우사용");
        case 3:
            return QStringLiteral("공급업체");
        default:
            return QStringLiteral("사용자");
    }
}
}  // namespace

PasswordWindow::PasswordWindow(PasswordRules& check, Dialogs& dialogs, QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      check_(check),
      dialogs_(dialogs) {
    setObjectName(QStringLiteral("passwordWindow"));
    setWindowTitle(QStringLiteral("사용자확인"));
    QFont font(QStringLiteral("굴림"));
    font.setPixelSize(12);
    setFont(font);
    // Every password box shows a star for each character.
    setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 42; }"));

    // The main box sits at y 24, inside the short client height of 158 - 30 = 128. The change-area
    // boxes at y 142, 172 and 202 lie below it, so they stay clipped until the tall height gives
    // 269 - 30 = 239.
    passwordBox_ = passwordBox(QStringLiteral("passwordBox"), QStringLiteral("암호"), 24, true);
    auto* ok =
        button(this, QStringLiteral("okButton"), QStringLiteral("확인"), QRect(240, 21, 80, 27));
    // Only 확인 is the default button, and the others never become default on focus, so Enter runs
    // checkPassword.
    ok->setDefault(true);
    auto* change = button(this, QStringLiteral("changeButton"), QStringLiteral("PassWord 변경"),
                          QRect(96, 70, 130, 27));
    change->setAutoDefault(false);
    auto* cancel = button(this, QStringLiteral("cancelButton"), QStringLiteral("취소"),
                          QRect(240, 70, 80, 27));
    cancel->setAutoDefault(false);

    auto* line = new QFrame(this);
    line->setFrameStyle(QFrame::HLine | QFrame::Sunken);
    // The divider sits at y 158 - 30 = 128, exactly the bottom of the short client area, so it
    // shows only once the window is tall.
    line->setGeometry(8, kShortHeight - kFrameHeight, kWidth - 16, 2);
    currentBox_ =
        passwordBox(QStringLiteral("currentPasswordBox"), QStringLiteral("암호확인"), 142, false);
    newBox_ = passwordBox(QStringLiteral("newPasswordBox"), QStringLiteral("새암호"), 172, false);
    repeatBox_ =
        passwordBox(QStringLiteral("repeatPasswordBox"), QStringLiteral("새암호확인"), 202, true);
    auto* save =
        button(this, QStringLiteral("saveButton"), QStringLiteral("저장"), QRect(240, 199, 80, 27));
    save->setAutoDefault(false);

    // Both switches take no focus, so after a click their handlers return the focus to the
    // password box.
    auto* maker = gradeSwitch(this, QStringLiteral("supplierSwitch"), QStringLiteral("공급업체"), 164);
    auto* windowUse =
        gradeSwitch(this, QStringLiteral("windowsUseSwitch"), QStringLiteral("윈도우사용"), 244);
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("statusLine"));
    status_->setGeometry(16, 48, kWidth - 32, 18);
    status_->setStyleSheet(QStringLiteral("color: #800000;"));

    connect(ok, &QPushButton::clicked, this, &PasswordWindow::checkPassword);
    connect(change, &QPushButton::clicked, this, &PasswordWindow::toggleChangeArea);
    connect(save, &QPushButton::clicked, this, &PasswordWindow::changePassword);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(maker, &QPushButton::clicked, this, [this] {
        check_.session().gradeToCheck = 3;
        showGrade();
        passwordBox_->setFocus();
    });
    connect(windowUse, &QPushButton::clicked, this, [this] {
        check_.session().gradeToCheck = 2;
        showGrade();
        passwordBox_->setFocus();
    });
    // Fills the status line before the window is first shown, with the grade already set in the
    // session.
    showGrade();

    // Must run before centreOnScreen, which reads designHeight_; until then designHeight_ is 0.
    setDesignHeight(kShortHeight);
    centreOnScreen();
    passwordBox_->clear();
    passwordBox_->setFocus();
}

// Centred on the screen of its opener, not over the opener: the room setup
// window would otherwise hide under it. A window's position is that of its
// frame, whose outer height is the design height.
void PasswordWindow::centreOnScreen() {
    // The opener's top-level window decides the screen; with no opener, or an opener without a
    // screen, the primary screen is used.
    QWidget* opener = parentWidget() ? parentWidget()->window() : nullptr;
    QScreen* screen =
        opener && opener->screen() ? opener->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect area = screen->availableGeometry();
    // Example: an available area of 1920×1040 at (0,0) gives x = (1920 - 336) / 2 = 792 and y =
    // (1040 - 158) / 2 = 441.
    move(area.x() + (area.width() - kWidth) / 2, area.y() + (area.height() - designHeight_) / 2);
}

QLineEdit* PasswordWindow::passwordBox(const QString& name, const QString& label, int top,
                                       bool cream) {
    auto* caption = new QLabel(label, this);
    caption->setGeometry(16, top, 72, 21);
    caption->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* box = new QLineEdit(this);
    box->setObjectName(name);
    box->setGeometry(96, top, 130, 21);
    box->setEchoMode(QLineEdit::Password);
    if (cream) {
        QPalette p = box->palette();
        p.setColor(QPalette::Base, QColor(255, 251, 240));
        box->setPalette(p);
    }
    caption->setBuddy(box);
    return box;
}

void PasswordWindow::setDesignHeight(int height) {
    designHeight_ = height;
    // The client size is the outer height minus the frame, so 158 gives 128 and 269 gives 239.
    setFixedSize(kWidth, height - kFrameHeight);
}

// Every outcome other than SignedIn and LockedOut counts as a wrong password. An exception from
// the check is shown as an error, and the window stays open.
void PasswordWindow::checkPassword() {
    try {
        switch (check_.check(passwordBox_->text())) {
            case PasswordRules::Outcome::SignedIn:
                accept();
                break;
            case PasswordRules::Outcome::LockedOut:
                passwordBox_->clear();
                // The lock message goes both to the status line, where it stays, and to an error
                // box.
                status_->setText(lockedOutMessage());
                dialogs_.showError(lockedOutMessage());
                break;
            default:
                wrongPassword(passwordBox_);
                break;
        }
    } catch (const std::exception& e) {
        dialogs_.showError(errorText(e));
    }
}

QString PasswordWindow::statusText() const { return status_->text(); }

void PasswordWindow::showGrade() {
    status_->setText(QStringLiteral("%1 암호를 입력하십시오").arg(gradeName(check_.session().gradeToCheck)));
}

// The box empties for the next try, and the clerk learns how many are left.
void PasswordWindow::wrongPassword(QLineEdit* box) {
    box->clear();
    box->setFocus();
    // triesLeft is read after check or change has run. Example: with 2 left, the line reads 암호가 맞지
    // 않습니다. 2번 더 틀리면 N초 동안 잠깁니다, where N is kLockSeconds.
    const QString left =
        QStringLiteral("%1번 더 틀리면 %2초 동안 잠깁니다").arg(check_.triesLeft()).arg(
            PasswordRules::kLockSeconds);
    // The box keeps its text as it stands; the window's own line says the rest.
    status_->setText(kWrong + QStringLiteral(". ") + left);
    dialogs_.showError(kWrong);
}

void PasswordWindow::toggleChangeArea() {
    // Any height other than the short one collapses the window, so a second click always closes
    // the area.
    if (designHeight_ != kShortHeight) {
        setDesignHeight(kShortHeight);
        return;
    }
    setDesignHeight(kTallHeight);
    // Opening the area clears all three change boxes, so that earlier entries never show again.
    currentBox_->clear();
    newBox_->clear();
    repeatBox_->clear();
    currentBox_->setFocus();
}

void PasswordWindow::changePassword() {
    try {
        switch (check_.change(currentBox_->text(), newBox_->text(), repeatBox_->text())) {
            // A mismatch clears only the new and repeat boxes; the current-password box keeps its
            // text.
            case PasswordRules::Outcome::Mismatch:
                dialogs_.showError(QStringLiteral("새암호와 암호확인 번호가 서로 틀림니다"));
                newBox_->clear();
                repeatBox_->clear();
                newBox_->setFocus();
                break;
            case PasswordRules::Outcome::Empty:
                dialogs_.showError(QStringLiteral("새암호를 입력하십시오"));
                newBox_->setFocus();
                break;
            case PasswordRules::Outcome::Changed:
                // After a change the area collapses and the focus goes back to the password box,
                // so the clerk can sign in with the new password. The change boxes are cleared the
                // next time the area opens.
                passwordBox_->setFocus();
                dialogs_.showInfo(
                    QStringLiteral("암호가 변경되었습니다.변경된 암호로 확인하여주십시오"));
                setDesignHeight(kShortHeight);
                break;
            case PasswordRules::Outcome::LockedOut:
                currentBox_->clear();
                dialogs_.showError(lockedOutMessage());
                break;
            default:
                // Wrong current passwords go through the same path as sign-in failures, so they
                // empty the current box and show the tries left.
                wrongPassword(currentBox_);
                break;
        }
    } catch (const std::exception& e) {
        dialogs_.showError(errorText(e));
    }
}
