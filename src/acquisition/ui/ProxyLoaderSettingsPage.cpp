/*
 * Builds the "Proxy Loader" setup group, binds its four controls to stored settings and reads them
 * back as DefinerSettings. The constructor creates the widgets with their defaults. bindSettings
 * links them to the ProxySetup and ProgramSetup sections, and current() reads the widgets at the
 * moment it is called, so it reflects the latest edits.
 */
#include "acquisition/ui/ProxyLoaderSettingsPage.h"

#include "core/SettingsTable.h"
#include "core/ui/DialogLayout.h"
#include "core/ui/SettingBindings.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QSpinBox>
#include <QVBoxLayout>

#include <limits>

namespace cloakly {

namespace {

// The range starts at 0 so the zero meanings (no limit, nothing resolved) can be entered.
QSpinBox* numberBox(QWidget* parent, const char* name, int maximum, int value)
{
    auto* edit = new QSpinBox(parent);
    edit->setObjectName(QLatin1String(name));
    edit->setRange(0, maximum);
    edit->setValue(value);
    return edit;
}

QCheckBox* checkBox(QWidget* parent, const char* name, const char* caption)
{
    auto* box = new QCheckBox(QLatin1String(caption), parent);
    box->setObjectName(QLatin1String(name));
    return box;
}

} // namespace

ProxyLoaderSettingsPage::ProxyLoaderSettingsPage(QWidget* page, QObject* parent)
    : QObject(parent)
{
    auto* group = new QGroupBox(QStringLiteral("Proxy Loader Settings"), page);
    group->setObjectName(QStringLiteral("ProxyLoaderSettingsGroup"));
    auto* layout = new QVBoxLayout(group);
    auto* numbers = new QFormLayout;
    // 0 s: no limit; 0 resolvers: nothing is resolved. The maximums only keep
    // the milliseconds within an int; a stored value is not cut down to a
    // smaller design limit.
    ProxyDefineTimeoutEdit = numberBox(group, "ProxyDefineTimeoutEdit", std::numeric_limits<int>::max() / 1000, 10);
    // For example, the timeout maximum is 2147483 s, which is 2147483000 ms and still fits in an
    // int.
    MaxProxyDefinerThreadEdit = numberBox(group, "MaxProxyDefinerThreadEdit", 100000, 10);
    numbers->addRow(QStringLiteral("Proxy Define Timeout (Second)"), ProxyDefineTimeoutEdit);
    numbers->addRow(QStringLiteral("Maximum Definer Thread Count"), MaxProxyDefinerThreadEdit);
    layout->addLayout(numbers);
    cbCheckProxyDomain = checkBox(group, "cbCheckProxyDomain", "Check domain name of Proxy when loading!");
    cbLoadOnlyIPProxyServers =
        checkBox(group, "cbLoadOnlyIPProxyServers", "Load only IP addressed proxy servers!");
    // By default only IP-addressed servers are loaded, and the domain check is off.
    cbLoadOnlyIPProxyServers->setChecked(true);
    layout->addWidget(cbCheckProxyDomain);
    layout->addWidget(cbLoadOnlyIPProxyServers);
    layout->addStretch();
    addGroupToPage(page, group);
}

// Must follow the constructor, since it binds the widgets the constructor created. Timeout and
// thread count go to ProxySetup, the two checks to ProgramSetup.
void ProxyLoaderSettingsPage::bindSettings(Settings& settings)
{
    using namespace sections;
    bindSpinBox(settings, ProxySetup, "ProxyDefineTimeout", ProxyDefineTimeoutEdit);
    bindSpinBox(settings, ProxySetup, "MaxProxyDefinerThread", MaxProxyDefinerThreadEdit);
    bindCheckBox(settings, ProgramSetup, "CheckProxyDomain", cbCheckProxyDomain);
    bindCheckBox(settings, ProgramSetup, "LoadOnlyIPProxyServers", cbLoadOnlyIPProxyServers);
}

DefinerSettings ProxyLoaderSettingsPage::current() const
{
    DefinerSettings s;
    // This stays in seconds; the maximum set above keeps the definer's millisecond value within an
    // int.
    s.timeoutSeconds = ProxyDefineTimeoutEdit->value();
    s.resolvers = MaxProxyDefinerThreadEdit->value();
    s.checkProxyDomain = cbCheckProxyDomain->isChecked();
    s.loadOnlyIp = cbLoadOnlyIPProxyServers->isChecked();
    return s;
}

} // namespace cloakly
