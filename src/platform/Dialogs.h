#pragma once

#include <QString>

// The modal boxes that every window of the desk uses. The real ones are Qt
// windows; tests answer them from a script.
class Dialogs {
public:
    virtual ~Dialogs() = default;
    // Caption "에러", OK button, information icon.
    virtual void showError(const QString& text) = 0;
    // Caption "확인", OK button, information icon.
    virtual void showInfo(const QString& text) = 0;
    // Caption "확인", Yes and No; true only for Yes.
    virtual bool askYesNo(const QString& text) = 0;

    // Closing a window whose changes are not stored: keep them, drop them,
    // or go back to the window.
    enum class Unsaved { Save, Discard, Cancel };
    // Caption "확인", buttons 저장, 버리기 and 취소. Boxes that cannot offer
    // three answers ask yes or no: yes stores, no drops.
    virtual Unsaved askUnsaved(const QString& text) {
        return askYesNo(text) ? Unsaved::Save : Unsaved::Discard;
    }
};
