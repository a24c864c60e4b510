#pragma once

#include <QDialog>

namespace cloakly {

class TIPEdit;

// "Add IP Range": the two ends of an address range for the access rules. The
// result is Ok or Cancel.
class TfrmAddIPRange : public QDialog {
    Q_OBJECT
public:
    explicit TfrmAddIPRange(QWidget* parent = nullptr);

    TIPEdit* IPFrom = nullptr;
    TIPEdit* IPTo = nullptr;

public Q_SLOTS:
    // The close box and Escape mean Cancel.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
};

} // namespace cloakly
