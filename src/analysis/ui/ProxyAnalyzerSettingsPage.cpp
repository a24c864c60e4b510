/*
 * Builds the proxy analyzer group on its setup page, ties its controls to the settings file, and
 * keeps the enabling of dependent controls in step with the switches. The constructor creates or
 * reuses the two warning boxes, lays out the controls, connects each switch's toggled signal to
 * its handler, and then runs applyOptions once so the enabled states match the design checks.
 * bindSettings is called separately to tie controls to keys, and loadMessageBoxes shows the stored
 * message flags. maxWorkers and timeoutSeconds are what the analyzer reads during a run. The
 * warning boxes are the only controls that write to the store directly, through writeMessageFlag.
 */
#include "analysis/ui/ProxyAnalyzerSettingsPage.h"

#include "core/ConfigStore.h"
#include "core/Settings.h"
#include "core/SettingsTable.h"
#include "core/ui/DialogLayout.h"
#include "core/ui/SettingBindings.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

namespace cloakly {

namespace {

// Keys in the store under which the two warning boxes' inverted flags are kept. loadMessageBoxes
// and writeMessageFlag both use them, so a box reads back what it wrote only while these stay the
// same.
constexpr const char* kOverCloaklyKey = "OverCloaklyMessage";
constexpr const char* kOverKestruneKey = "OverKestruneMessage";

// Sets the object name that lookups by name depend on, such as the findChild search in the
// constructor. It returns the control so that creating and naming it fit in one expression.
template <typename Control>
Control* named(Control* control, const char* name)
{
    control->setObjectName(QLatin1String(name));
    return control;
}

template <typename Control>
Control* captioned(QWidget* parent, const char* name, const char* caption)
{
    return named(new Control(QLatin1String(caption), parent), name);
}

// The range is set before the value, so the value is clamped into 1..maximum. For example, 20
// against a maximum of 500 stays 20, while 0 would show as 1.
QSpinBox* spinBox(QWidget* parent, const char* name, int maximum, int value)
{
    auto* edit = named(new QSpinBox(parent), name);
    edit->setRange(1, maximum);
    edit->setValue(value);
    edit->setMaximumWidth(80);
    return edit;
}

// Indented under the switch that enables it.
QHBoxLayout* captionedRow(QLabel* label, QLineEdit* edit)
{
    // The buddy lets the label's mnemonic move focus to the edit. The 20-pixel left margin gives
    // the indent, and stretch factor 1 lets the edit take the spare width.
    label->setBuddy(edit);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(20, 0, 0, 0);
    row->addWidget(label);
    row->addWidget(edit, 1);
    return row;
}

} // namespace

ProxyAnalyzerSettingsPage::ProxyAnalyzerSettingsPage(QWidget* page, ConfigStore& store, QObject* parent)
    : QObject(parent)
    , m_store(store)
{
    // The warning boxes may already stand among the sheet's message settings;
    // a second box of the same name would leave one of them stale and make
    // lookups by name ambiguous, so an existing box is shared instead.
    const QWidget* root = page->window();
    // findChild searches all descendants of the window and returns null when no box of that name
    // exists yet, which makes warningBox create one below.
    auto existing = [root](const char* name) { return root->findChild<QCheckBox*>(QLatin1String(name)); };
    cbShowAnalyzeOverCloaklyFailMessage = existing("cbShowAnalyzeOverCloaklyFailMessage");
    cbShowAnalyzeOverKestruneFailMessage = existing("cbShowAnalyzeOverKestruneFailMessage");

    auto* group = named(new QGroupBox(QStringLiteral("Proxy Analyzer Settings"), page), "ProxyAnalyzerGroup");
    auto* g = new QVBoxLayout(group);

    auto* limits = new QFormLayout;
    // The design values shown before the settings are bound are 20 workers and
    // kDesignTimeoutSeconds.
    MaxProxyAnalyzerThreadEdit = spinBox(group, "MaxProxyAnalyzerThreadEdit", kMaxWorkers, 20);
    ProxyTimeoutEdit = spinBox(group, "ProxyTimeoutEdit", kMaxTimeoutSeconds, kDesignTimeoutSeconds);
    limits->addRow(QStringLiteral("Maximum Analyzer Thread Count"), MaxProxyAnalyzerThreadEdit);
    limits->addRow(QStringLiteral("Proxy Analyze Timeout (Second)"), ProxyTimeoutEdit);
    g->addLayout(limits);

    cbAnalyzeForHTTP = captioned<QCheckBox>(group, "cbAnalyzeForHTTP", "Analyze proxies for http requests!");
    cbAnalyzeForHTTP->setChecked(true);
    g->addWidget(cbAnalyzeForHTTP);

    // One parent makes the three choices exclusive.
    auto* judges = named(new QGroupBox(group), "JudgeServerGroup");
    auto* j = new QVBoxLayout(judges);
    cbUseLocalServer = captioned<QRadioButton>(judges, "cbUseLocalServer", "Use Cloakly web server for test!");
    cbUseRemoteServer = captioned<QRadioButton>(judges, "cbUseRemoteServer", "Use Kestrune web server for test!");
    cbUseThirdParty = captioned<QRadioButton>(judges, "cbUseThirdParty", "Use third-party web site for test!");
    // Local is the design choice. It is set before the toggled connections below, so no handler
    // runs for it until applyOptions.
    cbUseLocalServer->setChecked(true);
    ThirdPartyURLEdit = named(new QLineEdit(judges), "ThirdPartyURLEdit");
    for (QRadioButton* r : {cbUseLocalServer, cbUseRemoteServer, cbUseThirdParty})
        j->addWidget(r);
    auto* urlRow = new QHBoxLayout;
    urlRow->setContentsMargins(20, 0, 0, 0);
    urlRow->addWidget(ThirdPartyURLEdit);
    j->addLayout(urlRow);
    g->addWidget(judges);

    cbAnalyzeForSSL = captioned<QCheckBox>(group, "cbAnalyzeForSSL", "Analyze proxies for HTTPS (SSL) requests!");
    cbAnalyzeForSSL->setChecked(true);
    SSLTestLabel = captioned<QLabel>(group, "SSLTestLabel", "Test Page URL (Address:Port)");
    SSLTestPageEdit = named(new QLineEdit(group), "SSLTestPageEdit");
    g->addWidget(cbAnalyzeForSSL);
    g->addLayout(captionedRow(SSLTestLabel, SSLTestPageEdit));

    cbAnalyzeForTunneling =
        captioned<QCheckBox>(group, "cbAnalyzeForTunneling", "Analyze proxies for HTTP Tunneling requests!");
    cbAnalyzeForTunneling->setChecked(true);
    TunnelingPageLabel = captioned<QLabel>(group, "TunnelingPageLabel", "Test Server Address (Address:Port)");
    TunnelingTestPageEdit = named(new QLineEdit(group), "TunnelingTestPageEdit");
    g->addWidget(cbAnalyzeForTunneling);
    g->addLayout(captionedRow(TunnelingPageLabel, TunnelingTestPageEdit));

    // A shared box found earlier keeps its own place and check state and is not added to this
    // group's layout; only a missing box is created here, ticked.
    auto warningBox = [group, g](QCheckBox*& box, const char* name, const char* caption) {
        if (box)
            return;
        box = captioned<QCheckBox>(group, name, caption);
        box->setChecked(true);  // nothing remembered yet: the repeat is offered
        g->addWidget(box);
    };
    warningBox(cbShowAnalyzeOverCloaklyFailMessage, "cbShowAnalyzeOverCloaklyFailMessage",
               "Show warning message when analyze (over Cloakly) process is fail!");
    warningBox(cbShowAnalyzeOverKestruneFailMessage, "cbShowAnalyzeOverKestruneFailMessage",
               "Show warning message when analyze (over Kestrune) process is fail!");
    g->addStretch();

    connect(cbAnalyzeForHTTP, &QCheckBox::toggled, this, &ProxyAnalyzerSettingsPage::cbAnalyzeForHTTPClick);
    connect(cbUseThirdParty, &QRadioButton::toggled, this, &ProxyAnalyzerSettingsPage::cbUseThirdPartyClick);
    connect(cbAnalyzeForSSL, &QCheckBox::toggled, this, &ProxyAnalyzerSettingsPage::cbAnalyzeForSSLClick);
    connect(cbAnalyzeForTunneling, &QCheckBox::toggled, this, &ProxyAnalyzerSettingsPage::cbAnalyzeForTunnelingClick);
    // These connections are made for shared boxes too, so a change to either box writes its flag
    // whichever page shows it.
    connect(cbShowAnalyzeOverCloaklyFailMessage, &QCheckBox::toggled, this,
            &ProxyAnalyzerSettingsPage::cbShowAnalyzeOverCloaklyFailMessageClick);
    connect(cbShowAnalyzeOverKestruneFailMessage, &QCheckBox::toggled, this,
            &ProxyAnalyzerSettingsPage::cbShowAnalyzeOverKestruneFailMessageClick);

    addGroupToPage(page, group);
    // The initial checks were set before any connection existed, so no toggled signal ran the
    // handlers. This call brings the enabled states into line; for example, the third-party URL
    // edit starts disabled because Local is checked.
    applyOptions();
}

void ProxyAnalyzerSettingsPage::bindSettings(Settings& settings)
{
    using namespace sections;
    auto bindNumber = [&settings](const char* section, const char* key, QSpinBox* edit) {
        bindSpinBox(settings, section, key, edit);
    };
    auto bindBox = [&settings](const char* section, const char* key, QAbstractButton* box) {
        bindCheckBox(settings, section, key, box);
    };
    // Each choice has its own key; a stored "1" selects it, which clears the others.
    auto bindRadio = [&settings](const char* key, QRadioButton* button) {
        // Only a stored true is applied. In an exclusive group a checked radio cannot be unchecked
        // directly, so a stored false is left to whichever button does get checked. With
        // UseRemoteServer stored as 1 and the others as 0, Remote ends up checked and Local is
        // cleared by exclusivity. If no key is 1, the design choice stays.
        settings.bindBool(ProgramSetup, key, [button] { return button->isChecked(); },
                          [button](bool on) {
                              if (on)
                                  button->setChecked(true);
                          });
    };
    auto bindText = [&settings](const char* section, const char* key, QLineEdit* edit) {
        // Text settings pass the edit's contents straight through, with no trimming or checking.
        settings.bind(section, key, [edit] { return edit->text(); }, [edit](const QString& v) { edit->setText(v); });
    };

    bindNumber(ProxySetup, "MaxProxyAnalyzerThread", MaxProxyAnalyzerThreadEdit);
    // Binding shows the file's default (20), not the page's design value (10):
    // a shutdown before the file is read would otherwise store 10.
    bindNumber(ProxySetup, "ProxyTimeout", ProxyTimeoutEdit);
    bindBox(ProgramSetup, "AnalyzeForHTTP", cbAnalyzeForHTTP);
    bindRadio("UseLocalServer", cbUseLocalServer);
    bindRadio("UseRemoteServer", cbUseRemoteServer);
    bindRadio("UseThirdParty", cbUseThirdParty);
    bindBox(ProgramSetup, "AnalyzeForSSL", cbAnalyzeForSSL);
    bindText(ProgramSetup, "SSLTestPage", SSLTestPageEdit);
    bindBox(ProgramSetup, "AnalyzeForTunneling", cbAnalyzeForTunneling);
    bindText(ProgramSetup, "TunnelingTestPage", TunnelingTestPageEdit);
    bindText(BrowserSetup, "ThirdPartyURL", ThirdPartyURLEdit);
}

void ProxyAnalyzerSettingsPage::loadMessageBoxes()
{
    const std::pair<QCheckBox*, const char*> boxes[] = {
        {cbShowAnalyzeOverCloaklyFailMessage, kOverCloaklyKey},
        {cbShowAnalyzeOverKestruneFailMessage, kOverKestruneKey},
    };
    for (const auto& [box, key] : boxes) {
        // Showing the stored answer is not a new answer to write back.
        const QSignalBlocker block(box);
        // A box is ticked when its don't-show-again flag is not set. For example, a stored flag of
        // true leaves the box unticked.
        box->setChecked(!DontShowAgain(m_store, QLatin1String(key)));
    }
}

void ProxyAnalyzerSettingsPage::applyOptions()
{
    // The handlers are called directly rather than through the signals. A loaded value equal to
    // the current check emits no toggled signal, so the enabled states could otherwise lag behind.
    cbAnalyzeForHTTPClick();
    cbUseThirdPartyClick();
    cbAnalyzeForSSLClick();
    cbAnalyzeForTunnelingClick();
}

int ProxyAnalyzerSettingsPage::maxWorkers() const
{
    // Whatever the spin box holds, the result stays within 1..kMaxWorkers; for example, 0 gives 1
    // and 700 gives 500.
    return std::clamp(MaxProxyAnalyzerThreadEdit->value(), 1, kMaxWorkers);
}

int ProxyAnalyzerSettingsPage::timeoutSeconds() const
{
    // The timeout is clamped the same way: 0 gives 1 second and 900 gives kMaxTimeoutSeconds.
    return std::clamp(ProxyTimeoutEdit->value(), 1, kMaxTimeoutSeconds);
}

void ProxyAnalyzerSettingsPage::cbAnalyzeForHTTPClick()
{
    // Only the three judge choices follow the HTTP switch. The third-party URL edit's enabled
    // state comes from cbUseThirdPartyClick alone.
    const bool on = cbAnalyzeForHTTP->isChecked();
    for (QRadioButton* r : {cbUseLocalServer, cbUseRemoteServer, cbUseThirdParty})
        r->setEnabled(on);
}

void ProxyAnalyzerSettingsPage::cbUseThirdPartyClick()
{
    // toggled fires both when the third-party radio is checked and when another choice clears it,
    // so selecting Local or Kestrune disables the edit through this handler.
    ThirdPartyURLEdit->setEnabled(cbUseThirdParty->isChecked());
}

void ProxyAnalyzerSettingsPage::cbAnalyzeForSSLClick()
{
    const bool on = cbAnalyzeForSSL->isChecked();
    SSLTestLabel->setEnabled(on);
    SSLTestPageEdit->setEnabled(on);
}

void ProxyAnalyzerSettingsPage::cbAnalyzeForTunnelingClick()
{
    const bool on = cbAnalyzeForTunneling->isChecked();
    TunnelingPageLabel->setEnabled(on);
    TunnelingTestPageEdit->setEnabled(on);
}

void ProxyAnalyzerSettingsPage::cbShowAnalyzeOverCloaklyFailMessageClick()
{
    writeMessageFlag(cbShowAnalyzeOverCloaklyFailMessage, kOverCloaklyKey);
}

void ProxyAnalyzerSettingsPage::cbShowAnalyzeOverKestruneFailMessageClick()
{
    writeMessageFlag(cbShowAnalyzeOverKestruneFailMessage, kOverKestruneKey);
}

// Called only from the two warning boxes' handlers. For example, unticking the Cloakly box stores
// true under kOverCloaklyKey.
void ProxyAnalyzerSettingsPage::writeMessageFlag(QCheckBox* box, const char* key)
{
    // The box asks whether to offer the repeat; the stored flag says not to.
    SetDontShowAgain(m_store, QLatin1String(key), !box->isChecked());
}

} // namespace cloakly
