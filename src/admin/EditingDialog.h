#pragma once

#include <QDialog>

class Dialogs;

// A window whose edits are kept only when the clerk stores them. The
// clerk's own ways out (닫기, the close box, Esc) ask first whether to keep
// what is not stored yet: 저장 stores it as the window's save does, 버리기
// drops it, 취소 goes back to the window. reject() itself closes without a
// question, so that a sign-out by idle time (a tick) never waits for anyone.
class EditingDialog : public QDialog {
    Q_OBJECT
public:
    EditingDialog(Dialogs& dialogs, QWidget* parent, Qt::WindowFlags flags);

    // 닫기: closes, after the question when something is not stored.
    void closeAsked();

protected:
    virtual bool hasUnsavedChanges() const = 0;
    // Stores the changes; false when they were refused (and the refusal
    // told), which keeps the window open.
    virtual bool saveChanges() = 0;

    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // True when the window may close.
    bool mayClose();

    Dialogs& dialogs_;
    bool closing_ = false;
};
