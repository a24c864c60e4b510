#pragma once

#include <QDialog>

class QCheckBox;

namespace cloakly {

// The question asked when the main window closes: minimise to the tray (Yes),
// shut down (No) or return to the program (Cancel).
class TfrmCloseAPP : public QDialog {
    Q_OBJECT

public:
    explicit TfrmCloseAPP(QWidget* parent = nullptr);

    // Whether the answer is to be remembered. A Cancel is never remembered: the
    // box disables "Cancel", and leaving through the close box or Escape with the
    // box ticked must not turn into a remembered "Shutdown".
    bool dontShow() const;

public Q_SLOTS:
    // The close box and Escape mean Cancel.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QCheckBox* m_cbDontShow = nullptr;
};

} // namespace cloakly
