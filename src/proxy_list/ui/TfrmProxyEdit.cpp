/*
 * A dialog for one proxy's address and port. Address mode keeps whatever input mask TIPEdit sets
 * up; Domain mode removes the mask, allows 255 characters and clears the field for a host name.
 * The port field accepts up to seven digits or blanks. Each change to it runs checkPort, which
 * enables Ok only when PortNumber accepts the port text with its blanks removed. Both getters
 * strip blanks.
 */
#include "proxy_list/ui/TfrmProxyEdit.h"

#include "core/UserPrompts.h"
#include "core/ui/DialogLayout.h"
#include "net/SplitUrl.h"
#include "proxy_list/ProxyAddressParser.h"
#include "proxy_server/ui/TIPEdit.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>

namespace cloakly {

namespace {

// Removes spaces only: "80 80" becomes "8080". Tabs and other whitespace stay.
QString withoutBlanks(QString text)
{
    text.remove(QLatin1Char(' '));
    return text;
}

} // namespace

TfrmProxyEdit::TfrmProxyEdit(Mode mode, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("TfrmProxyEdit"));
    setWindowTitle(QStringLiteral("Add/Edit Proxy"));

    ProxyIP_Edit = new TIPEdit(this);
    ProxyIP_Edit->setObjectName(QStringLiteral("ProxyIP_Edit"));
    ProxyIP_Edit->setMinimumWidth(200);
    if (mode == Mode::Domain) {
        ProxyIP_Edit->setInputMask(QString());
        ProxyIP_Edit->setMaxLength(255);
        ProxyIP_Edit->clear();
    }
    // Starts at "80". The validator allows blanks, which port() strips before checkPort judges the
    // text.
    ProxyPort_Edit = new QLineEdit(QStringLiteral("80"), this);
    ProxyPort_Edit->setObjectName(QStringLiteral("ProxyPort_Edit"));
    ProxyPort_Edit->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9 ]{0,7}")), ProxyPort_Edit));

    auto* fields = new QFormLayout;
    fields->addRow(QStringLiteral("Proxy Address"), ProxyIP_Edit);
    fields->addRow(QStringLiteral("Port Number"), ProxyPort_Edit);
    btnOk = layOutEntryDialog(*this, fields);
    connect(ProxyPort_Edit, &QLineEdit::textChanged, this, &TfrmProxyEdit::checkPort);
    // Called once here so Ok already matches the initial "80" before any edit.
    checkPort();
}

QString TfrmProxyEdit::address() const
{
    return withoutBlanks(ProxyIP_Edit->displayText());
}

QString TfrmProxyEdit::port() const
{
    return withoutBlanks(ProxyPort_Edit->text());
}

void TfrmProxyEdit::setValues(const QString& address, const QString& port)
{
    // A masked field receives the address through setAddress; the unmasked Domain field takes the
    // text as it stands.
    if (ProxyIP_Edit->inputMask().isEmpty())
        ProxyIP_Edit->setText(address);
    else
        ProxyIP_Edit->setAddress(address);
    ProxyPort_Edit->setText(port);
}

void TfrmProxyEdit::checkPort()
{
    btnOk->setEnabled(PortNumber(port()).has_value());
}

void TfrmProxyEdit::reject()
{
    // Escape or closing the window ends the dialog with the value of ModalResult::Cancel, not
    // QDialog::Rejected, so callers compare exec() against ModalResult.
    done(int(ModalResult::Cancel));
}

} // namespace cloakly
