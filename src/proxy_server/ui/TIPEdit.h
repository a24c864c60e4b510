#pragma once

#include <QLineEdit>
#include <QString>
#include <QStringView>

namespace cloakly {

// The IPv4 entry field of the access dialogs: four groups of up to three
// digits with fixed dots and blanks as fill. The arrow keys, Delete and
// Backspace step over the dots, and a typed group worth 255 or more, or not a
// number, becomes 254.
class TIPEdit : public QLineEdit {
    Q_OBJECT
public:
    static constexpr const char* InitialText = "0  .0  .0  .0  ";

    explicit TIPEdit(QWidget* parent = nullptr);

    // The address as typed, every blank removed.
    QString address() const;
    // Shows a dotted address in the four groups (a part too long for its group
    // is cut to three characters).
    void setAddress(QStringView address);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void clampGroups();
};

} // namespace cloakly
