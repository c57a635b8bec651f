/*
 * Exercises PasswordWindow over a PasswordRules check that reads a freshly copied database, with a
 * fixed clock, a DeskSession whose grade records who signed in, a recording lockdown and scripted
 * dialogs. PassWindow builds these in declaration order and opens the window for the user grade.
 * Cases cover signing in, the named grade switches, cancel, the change-password area and its order
 * of checks, the lockout after kMaxFailures wrong tries, and a missing grade table.
 */
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include "admin/PasswordWindow.h"
#include "auth/PasswordRules.h"
#include "store/Database.h"
#include "support/Fakes.h"
#include "support/StoreHelpers.h"

namespace {

// The password window over a new installation's passwords (1111 user,
// 2222 Windows use, 3333 supplier), opened for the user's grade.
struct PassWindow {
    // window is built in the initializer list from check and dialogs, which are declared earlier
    // and so already exist; the body copies the database before db.open() so that db opens the
    // copied files.
    explicit PassWindow(QWidget* opener = nullptr) : window(check, dialogs, opener) {
        copyFreshDatabase(dir.path());
        db.open();
        session.gradeToCheck = 1;
        window.show();
    }
    // Looks the box up by object name and returns null when no such child exists.
    QLineEdit* edit(const char* name) {
        return window.findChild<QLineEdit*>(QString::fromLatin1(name));
    }
    void click(const char* name) {
        QTest::mouseClick(window.findChild<QPushButton*>(QString::fromLatin1(name)),
                          Qt::LeftButton);
    }
    // Clears the box first so that the typed text replaces whatever is there.
    void type(const char* box, const QString& text) {
        edit(box)->clear();
        QTest::keyClicks(edit(box), text);
    }
    void signIn(const QString& password) {
        type("passwordBox", password);
        click("okButton");
    }

    // Declaration order is construction order: db needs dir's path, check needs db, clock, session
    // and lockdown, and window comes last.
    QTemporaryDir dir;
    Database db{dir.path()};
    FixedClock clock;
    DeskSession session;
    RecordingLockdown lockdown;
    ScriptedDialogs dialogs;
    PasswordRules check{db, clock, session, lockdown};
    PasswordWindow window;
};

TEST(PasswordWindow, RightPasswordSignsInAndCloses) {
    PassWindow w;
    // The window opens at its short height, with the change area closed.
    EXPECT_EQ(w.window.designHeight(), PasswordWindow::kShortHeight);
    for (const char* box :
         {"passwordBox", "newPasswordBox", "repeatPasswordBox", "currentPasswordBox"})
        EXPECT_EQ(w.edit(box)->echoMode(), QLineEdit::Password) << box;

    EXPECT_EQ(w.window.statusText(), QStringLiteral("사용자 암호를 입력하십시오"));
    // A wrong password shows one error, keeps the window open, empties the box, and reports 4
    // tries left before a 30-second lock.
    w.signIn(QStringLiteral("1112"));
    EXPECT_EQ(w.dialogs.errors, QStringList{QStringLiteral("암호가 맞지 않습니다")});
    EXPECT_TRUE(w.window.isVisible());
    // Emptied for the next try, which the window counts down.
    EXPECT_EQ(w.edit("passwordBox")->text(), QString());
    EXPECT_EQ(w.window.statusText(),
              QStringLiteral("암호가 맞지 않습니다. 4번 더 틀리면 30초 동안 잠깁니다"));
    w.signIn(QStringLiteral("1113"));
    EXPECT_TRUE(w.window.statusText().contains(QStringLiteral("3번 더 틀리면")));
    // Failed tries leave the session's grade at 0.
    EXPECT_EQ(w.session.grade, 0);

    // The right password closes the window as accepted, sets grade 1 and the caption, and makes no
    // lockdown call.
    w.signIn(QStringLiteral("1111"));
    EXPECT_FALSE(w.window.isVisible());
    EXPECT_EQ(w.window.result(), QDialog::Accepted);
    EXPECT_EQ(w.session.grade, 1);
    EXPECT_EQ(w.session.signInCaption, QStringLiteral("사용자인증해제"));
    EXPECT_TRUE(w.lockdown.calls.isEmpty());
}

TEST(PasswordWindow, OpensCentredOnTheScreenNotOverItsOpener) {
    QWidget opener;
    opener.setGeometry(20, 30, 356, 439);
    opener.show();
    PassWindow w(&opener);
    const QRect area = opener.screen()->availableGeometry();
    // Uses designHeight instead of the live height, and allows 2 pixels of rounding against the
    // centre of the available screen area.
    const QPoint centre =
        w.window.pos() + QPoint(w.window.width() / 2, w.window.designHeight() / 2);
    EXPECT_LE((centre - area.center()).manhattanLength(), 2)
        << centre.x() << "," << centre.y() << " on " << area.width() << "x" << area.height();
}

// Each switch changes the grade being checked; only the supplier grade calls disarmKeyboardFilter
// on the lockdown.
TEST(PasswordWindow, NamedSwitchesChooseTheGradeToCheck) {
    const struct {
        const char* gradeSwitch;
        const char* caption;
        const char* password;
        int level;
        QStringList lockdown;
    } cases[] = {{"supplierSwitch", "공급업체", "3333", 3, {"disarmKeyboardFilter"}},
                 {"windowsUseSwitch", "윈도우사용", "2222", 2, {}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.gradeSwitch);
        PassWindow w;
        auto* named = w.window.findChild<QPushButton*>(QString::fromLatin1(c.gradeSwitch));
        ASSERT_TRUE(named);
        EXPECT_EQ(named->text(), QString::fromUtf8(c.caption));
        EXPECT_TRUE(named->isVisible());
        w.click(c.gradeSwitch);
        EXPECT_EQ(w.window.statusText(), QString::fromUtf8(c.caption) + QStringLiteral(" 암호를 입력하십시오"));
        w.signIn(QStringLiteral("1111"));  // the user's password no longer passes
        EXPECT_EQ(w.session.grade, 0);
        w.signIn(QString::fromLatin1(c.password));
        EXPECT_EQ(w.session.grade, c.level);
        EXPECT_EQ(w.lockdown.calls, c.lockdown);
    }
}

// A correct password typed but then cancelled leaves the preset grade 2 untouched and rejects the
// dialog.
TEST(PasswordWindow, CancelLeavesTheSignInAsItWas) {
    PassWindow w;
    w.session.grade = 2;
    w.type("passwordBox", QStringLiteral("1111"));
    w.click("cancelButton");
    EXPECT_FALSE(w.window.isVisible());
    EXPECT_EQ(w.window.result(), QDialog::Rejected);
    EXPECT_EQ(w.session.grade, 2);
}

// changeButton toggles the tall change area, focuses the current-password box, and reopening shows
// that box empty again.
TEST(PasswordWindow, ChangeAreaOpensEmptyAndCloses) {
    PassWindow w;
    w.click("changeButton");
    EXPECT_EQ(w.window.designHeight(), PasswordWindow::kTallHeight);
    EXPECT_EQ(w.window.focusWidget(), w.edit("currentPasswordBox"));
    w.type("currentPasswordBox", QStringLiteral("1111"));
    w.click("changeButton");
    EXPECT_EQ(w.window.designHeight(), PasswordWindow::kShortHeight);
    w.click("changeButton");
    EXPECT_TRUE(w.edit("currentPasswordBox")->text().isEmpty());
}

// The save path checks in this order: the new boxes must match, the new box must not be empty, and
// only then is the current password checked.
TEST(PasswordWindow, ChangeChecksBothBoxesThenTheCurrentPassword) {
    PassWindow w;
    w.click("changeButton");
    w.type("currentPasswordBox", QStringLiteral("1111"));
    w.type("newPasswordBox", QStringLiteral("5678"));
    w.type("repeatPasswordBox", QStringLiteral("5670"));
    w.click("saveButton");
    EXPECT_EQ(w.dialogs.errors.last(), QStringLiteral("새암호와 암호확인 번호가 서로 틀림니다"));
    // On a mismatch, both new boxes empty and focus returns to the new-password box.
    EXPECT_TRUE(w.edit("newPasswordBox")->text().isEmpty() &&
                w.edit("repeatPasswordBox")->text().isEmpty());
    EXPECT_EQ(w.window.focusWidget(), w.edit("newPasswordBox"));

    w.type("currentPasswordBox", QStringLiteral("3333"));
    w.type("newPasswordBox", QStringLiteral("5678"));
    w.type("repeatPasswordBox", QStringLiteral("5678"));
    w.click("saveButton");
    EXPECT_EQ(w.dialogs.errors.last(), QStringLiteral("암호가 맞지 않습니다"));
    // The wrong one empties for the next try; the new password stays typed.
    EXPECT_TRUE(w.edit("currentPasswordBox")->text().isEmpty());
    EXPECT_EQ(w.edit("newPasswordBox")->text(), QStringLiteral("5678"));
    EXPECT_EQ(w.window.focusWidget(), w.edit("currentPasswordBox"));
    // A wrong current password counts toward the same failure count as sign-in.
    EXPECT_TRUE(w.window.statusText().contains(QStringLiteral("4번 더 틀리면")));
    EXPECT_TRUE(w.dialogs.infos.isEmpty());

    // Both new boxes left empty: refused before the current password is looked at.
    w.type("currentPasswordBox", QStringLiteral("1111"));
    w.edit("newPasswordBox")->clear();
    w.edit("repeatPasswordBox")->clear();
    w.click("saveButton");
    // The current password here is right, so this error shows the empty check runs before it.
    EXPECT_EQ(w.dialogs.errors.last(), QStringLiteral("새암호를 입력하십시오"));
    EXPECT_EQ(w.window.focusWidget(), w.edit("newPasswordBox"));
    EXPECT_TRUE(w.dialogs.infos.isEmpty());

    w.type("currentPasswordBox", QStringLiteral("1111"));
    w.type("newPasswordBox", QStringLiteral("5678"));
    w.type("repeatPasswordBox", QStringLiteral("5678"));
    w.click("saveButton");
    // On success the area closes and focus returns to the sign-in box, but nobody is signed in
    // until the new password is entered.
    EXPECT_EQ(w.dialogs.infos,
              QStringList{QStringLiteral("암호가 변경되었습니다.변경된 암호로 확인하여주십시오")});
    EXPECT_EQ(w.window.designHeight(), PasswordWindow::kShortHeight);
    EXPECT_EQ(w.window.focusWidget(), w.edit("passwordBox"));
    EXPECT_TRUE(w.window.isVisible());
    EXPECT_EQ(w.session.grade, 0);
    w.signIn(QStringLiteral("5678"));
    EXPECT_EQ(w.session.grade, 1);
}

TEST(PasswordWindow, FifthWrongPasswordLocksTheWindowOut) {
    PassWindow w;
    // Runs kMaxFailures wrong tries, which is 5 per the lock message, and then tries the right
    // password while still locked.
    for (int i = 0; i < PasswordRules::kMaxFailures; ++i) w.signIn(QStringLiteral("0000"));
    w.signIn(QStringLiteral("1111"));
    const QString locked =
        QStringLiteral("비밀번호를 5번 잘못 입력했습니다. 30초 후에 다시 시도하십시오.");
    // From index 3, the fourth try gets the usual error, the fifth gets the lock message, and the
    // right password is refused with the same lock message.
    EXPECT_EQ(w.dialogs.errors.mid(3),
              (QStringList{QStringLiteral("암호가 맞지 않습니다"), locked, locked}));
    EXPECT_EQ(w.session.grade, 0);
    // Thirty seconds on the fixed clock lifts the lock.
    w.clock.set(w.clock.now().addSecs(30));
    w.signIn(QStringLiteral("1111"));
    EXPECT_EQ(w.session.grade, 1);
}

TEST(PasswordWindow, UnreadableTableIsReported) {
    PassWindow w;
    // With the grade table gone, sign-in shows one error naming it, leaves grade 0 and keeps the
    // window open.
    execSql(w.db, QStringLiteral(R"(Drop Table "grade.DB")"));
    w.signIn(QStringLiteral("1111"));
    ASSERT_EQ(w.dialogs.errors.size(), 1);
    EXPECT_TRUE(w.dialogs.errors[0].contains(QStringLiteral("grade.DB"), Qt::CaseInsensitive))
        << w.dialogs.errors[0].toStdString();
    EXPECT_EQ(w.session.grade, 0);
    EXPECT_TRUE(w.window.isVisible());
}

}  // namespace
