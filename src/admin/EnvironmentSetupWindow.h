#pragma once

#include "admin/EditingDialog.h"
#include <QDialog>
#include <functional>

#include "admin/EnvironmentSetup.h"

class QComboBox;
class QLineEdit;
class QTabBar;

// The supplier's environment setup: the business's details, the panel
// places of the board, wiping every room, and the controller's port. It
// renders EnvironmentSetup and forwards the presses. A business or a port
// typed but not registered is asked about on closing.
class EnvironmentSetupWindow : public EditingDialog {
    Q_OBJECT
public:
    EnvironmentSetupWindow(EnvironmentSetup& setup, QWidget* parent = nullptr,
                           const QString& devRoot = QStringLiteral("/dev"));

    // Opens 요금표 (the rate plan); without it the button does nothing.
    std::function<void()> openRates;

protected:
    bool hasUnsavedChanges() const override;
    bool saveChanges() override;

private:
    bool businessEdited() const;
    bool portEdited() const;
    bool registerBusiness();
    void createRoom();
    void removeRoom();
    bool savePort();
    // Runs a position command and shows the boxes as it left them.
    void withPosition(bool (EnvironmentSetup::*command)(EnvironmentSetup::Position&));

    EnvironmentSetup& setup_;
    QLineEdit* name_ = nullptr;
    QLineEdit* representative_ = nullptr;
    QLineEdit* telephone_ = nullptr;
    QLineEdit* x_ = nullptr;
    QLineEdit* y_ = nullptr;
    QComboBox* port_ = nullptr;
};
