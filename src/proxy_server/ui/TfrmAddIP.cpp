#include "proxy_server/ui/TfrmAddIP.h"

#include "core/ui/DialogLayout.h"

#include "core/UserPrompts.h"
#include "proxy_list/ProxyAddressParser.h"
#include "proxy_server/AccessRules.h"
#include "proxy_server/ui/TIPEdit.h"

#include <QEventLoop>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHostAddress>
#include <QHostInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

namespace cloakly {

TfrmAddIP::TfrmAddIP(UserPrompts& prompts, NameLookup lookup, QWidget* parent)
    : QDialog(parent)
    , m_prompts(prompts)
    , m_lookup(lookup ? std::move(lookup) : NameLookup([](const QString& a) { return lookupMachineName(a); }))
{
    setObjectName(QStringLiteral("TfrmAddIP"));
    setWindowTitle(QStringLiteral("Block IP"));

    IPEdit = new TIPEdit(this);
    IPEdit->setObjectName(QStringLiteral("IPEdit"));
    MachineNameEdit = new QLineEdit(this);
    MachineNameEdit->setObjectName(QStringLiteral("MachineNameEdit"));
    MachineNameEdit->setMinimumWidth(220);

    m_fields = new QFormLayout;
    m_fields->addRow(QStringLiteral("IP Address"), IPEdit);
    m_fields->addRow(QStringLiteral("Machine Name"), MachineNameEdit);

    m_btnDefine = new QPushButton(QStringLiteral("Define"), this);
    m_btnDefine->setObjectName(QStringLiteral("btnDefine"));
    m_btnDefine->setAutoDefault(false);
    connect(m_btnDefine, &QPushButton::clicked, this, &TfrmAddIP::btnDefineClick);
    layOutEntryDialog(*this, m_fields, m_btnDefine);
}

void TfrmAddIP::useForActiveIpEntry()
{
    setWindowTitle(QStringLiteral("Enter Your Active IP Address"));
    m_btnDefine->hide();
    m_fields->setRowVisible(MachineNameEdit, false);
    IPEdit->setFixedWidth(250);
    adjustSize();
}

QString TfrmAddIP::lookupMachineName(const QString& address, int timeoutMs)
{
    // By value, so that leading zeros are read as decimal, as the rules read them.
    const std::optional<quint32> value = AccessRules::ipv4Value(address);
    if (!value)
        return {};
    const QHostAddress host(*value);

    QEventLoop loop;
    bool done = false;
    QString name;
    // The loop is the context: a result that arrives after the time-out, once
    // this function has returned, reaches nobody.
    const int id = QHostInfo::lookupHost(host.toString(), &loop, [&](const QHostInfo& info) {
        done = true;
        if (info.error() == QHostInfo::NoError)
            name = info.hostName();
        loop.quit();
    });
    if (!done) {
        QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
        loop.exec();
    }
    if (!done)
        QHostInfo::abortHostLookup(id);
    // A reverse lookup that finds no name answers with the address itself.
    if (QHostAddress(name) == host)
        return {};
    return name;
}

void TfrmAddIP::btnDefineClick()
{
    const QString address = IPEdit->address();
    // A second click while the first lookup still waits would nest another.
    if (m_defining || !IsIPv4Address(QStringView(address)))
        return;
    m_defining = true;
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    const QString name = m_lookup(address);
    QGuiApplication::restoreOverrideCursor();
    m_defining = false;
    if (name.isEmpty()) {
        m_prompts.error(QString(address % QLatin1String(" Could not be found!")));
        return;
    }
    MachineNameEdit->setText(name);
    m_prompts.warning(QString(QLatin1String("IP : ") % address % QLatin1String(" Machine Name : ") % name));
}

void TfrmAddIP::reject()
{
    done(int(ModalResult::Cancel));
}

void TfrmAddIP::showEvent(QShowEvent* event)
{
    // Centred on the desktop, not over the main window.
    if (QScreen* screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
    QDialog::showEvent(event);
}

} // namespace cloakly
