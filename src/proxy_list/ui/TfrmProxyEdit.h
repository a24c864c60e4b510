#pragma once

#include <QDialog>
#include <QString>

class QLineEdit;
class QPushButton;

namespace cloakly {

class TIPEdit;

// "Add/Edit Proxy": an address, as an IPv4 entry field or, for a host name,
// as plain text, and a port. "Ok" is enabled only for a port 1 to 65535.
class TfrmProxyEdit : public QDialog {
    Q_OBJECT
public:
    enum class Mode { Address, Domain };
    explicit TfrmProxyEdit(Mode mode, QWidget* parent = nullptr);

    // Both without any blank.
    QString address() const;
    QString port() const;
    void setValues(const QString& address, const QString& port);

    TIPEdit* ProxyIP_Edit = nullptr;
    QLineEdit* ProxyPort_Edit = nullptr;
    QPushButton* btnOk = nullptr;

public Q_SLOTS:
    void reject() override;

private:
    void checkPort();
};

} // namespace cloakly
