/*
 * Implements Dialogs with QMessageBox windows, each run modally through exec over owner_. owner_
 * is a QPointer, so a destroyed owner leaves the boxes without a parent.
 */
#include "board/ui/QtDialogs.h"

#include <QMessageBox>
#include <QPushButton>

void QtDialogs::showError(const QString& text) {
    QMessageBox box(QMessageBox::Information, QStringLiteral("에러"), text, QMessageBox::Ok,
                    owner_);
    box.exec();
}

void QtDialogs::showInfo(const QString& text) {
    QMessageBox box(QMessageBox::Information, QStringLiteral("확인"), text, QMessageBox::Ok,
                    owner_);
    box.exec();
}

bool QtDialogs::askYesNo(const QString& text) {
    QMessageBox box(QMessageBox::Question, QStringLiteral("확인"), text,
                    QMessageBox::Yes | QMessageBox::No, owner_);
    return box.exec() == QMessageBox::Yes;
}

Dialogs::Unsaved QtDialogs::askUnsaved(const QString& text) {
    QMessageBox box(QMessageBox::Question, QStringLiteral("확인"), text, QMessageBox::NoButton,
                    owner_);
    QAbstractButton* save = box.addButton(QStringLiteral("저장"), QMessageBox::AcceptRole);
    QAbstractButton* discard = box.addButton(QStringLiteral("버리기"), QMessageBox::DestructiveRole);
    QPushButton* cancel = box.addButton(QStringLiteral("취소"), QMessageBox::RejectRole);
    // 취소 is both default and escape, so Enter or Esc never saves or discards; any way out other
    // than 저장 or 버리기 returns Cancel.
    box.setDefaultButton(cancel);
    box.setEscapeButton(cancel);
    box.exec();
    if (box.clickedButton() == save) return Unsaved::Save;
    if (box.clickedButton() == discard) return Unsaved::Discard;
    return Unsaved::Cancel;
}
