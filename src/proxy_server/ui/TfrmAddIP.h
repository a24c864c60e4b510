#pragma once

#include <QDialog>
#include <QString>

#include <functional>

class QFormLayout;
class QLineEdit;
class QPushButton;

namespace cloakly {

class TIPEdit;
class UserPrompts;

// "Block IP": one address and its machine name for the access rules. "Define"
// looks the name up from the address. The result is Ok or Cancel.
class TfrmAddIP : public QDialog {
    Q_OBJECT
public:
    // Finds the machine name of a dotted address while events keep flowing;
    // an empty text when there is none.
    using NameLookup = std::function<QString(const QString& address)>;

    // A reverse lookup may wait on a slow name server; past this it has failed.
    static constexpr int LookupTimeoutMs = 15000;

    // Without a lookup, "Define" asks the system's resolver.
    explicit TfrmAddIP(UserPrompts& prompts, NameLookup lookup = {}, QWidget* parent = nullptr);

    // The reverse lookup "Define" uses by default.
    static QString lookupMachineName(const QString& address, int timeoutMs = LookupTimeoutMs);

    void btnDefineClick();
    // The same dialog asking for the user's own address: re-captioned, without
    // "Define" and the machine name, the address field wider.
    void useForActiveIpEntry();

    TIPEdit* IPEdit = nullptr;
    QLineEdit* MachineNameEdit = nullptr;

public Q_SLOTS:
    // The close box and Escape mean Cancel.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    UserPrompts& m_prompts;
    NameLookup m_lookup;
    QFormLayout* m_fields = nullptr;
    QPushButton* m_btnDefine = nullptr;
    bool m_defining = false;
};

} // namespace cloakly
