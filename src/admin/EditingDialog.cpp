/*
 * Implements the guarded way out of an editing window: the 닫기 path (closeAsked), the clerk's close
 * box and a bare Esc all pass through mayClose, which asks only when hasUnsavedChanges reports
 * something and stores through the subclass's saveChanges when 저장 is picked.
 */
#include "admin/EditingDialog.h"

#include <QCloseEvent>
#include <QKeyEvent>

#include "platform/Dialogs.h"

EditingDialog::EditingDialog(Dialogs& dialogs, QWidget* parent, Qt::WindowFlags flags)
    : QDialog(parent, flags), dialogs_(dialogs) {}

bool EditingDialog::mayClose() {
    if (!hasUnsavedChanges()) return true;
    // 취소 falls out of the switch to the final false, so the window stays open; a refused save also
    // returns false through saveChanges.
    switch (dialogs_.askUnsaved(
        QStringLiteral("저장하지 않은 내용이 있습니다. 저장하시겠습니까?"))) {
        case Dialogs::Unsaved::Save:
            return saveChanges();
        case Dialogs::Unsaved::Discard:
            return true;
        case Dialogs::Unsaved::Cancel:
            break;
    }
    return false;
}

void EditingDialog::closeAsked() {
    if (!isVisible() || !mayClose()) return;
    // A save may have closed the window already.
    if (isVisible()) reject();
}

void EditingDialog::closeEvent(QCloseEvent* event) {
    // Only the clerk's close box asks; a close by the program goes at once.
    if (event->spontaneous() && !closing_) {
        // closing_ stays set while the question is open, so a further close-box event in that time
        // skips the question and goes straight to QDialog::closeEvent.
        closing_ = true;
        const bool ok = mayClose();
        closing_ = false;
        if (!ok) {
            event->ignore();
            return;
        }
    }
    QDialog::closeEvent(event);
}

void EditingDialog::keyPressEvent(QKeyEvent* event) {
    // Only a bare Esc asks; Esc with any modifier goes to QDialog's own handling.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        closeAsked();
        return;
    }
    QDialog::keyPressEvent(event);
}
