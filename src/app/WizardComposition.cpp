/*
 * Builds the setup wizard and links it to the proxy list, extractor, privacy page, analyzer and
 * relay. The constructor installs callbacks into those parts that read m_wizard, which is set only
 * while btnWizardClick runs the wizard modally; when no wizard is open, each callback returns a
 * neutral answer such as null or false. Host turns the wizard chain's requests into calls on the
 * IP checker, analyzer and relay. createWizard packs the parts and a set of lambdas into
 * WizardServices for a new TfrmWizard.
 */
#include "app/WizardComposition.h"

#include "acquisition/ProxyExtraction.h"
#include "acquisition/WizardChain.h"
#include "acquisition/ui/ProxyExtractorUi.h"
#include "acquisition/ui/TfrmWizard.h"
#include "analysis/ui/AnalysisIntegration.h"
#include "analysis/ui/IpCheckerPage.h"
#include "analysis/ui/ProxyAnalysisUi.h"
#include "core/UserPrompts.h"
#include "core/ui/LifeHooks.h"
#include "core/ui/TfrmMain.h"
#include "privacy/ui/PrivacyIntegration.h"
#include "privacy/ui/PrivacyPage.h"
#include "proxy_list/ui/ProxyListCommandsUi.h"
#include "proxy_list/ui/ProxyListIntegration.h"
#include "proxy_server/RelayPolicy.h"
#include "proxy_server/ui/RelayPolicyUi.h"

#include <QAction>
#include <QLabel>
#include <QProgressBar>
#include <QTreeWidget>

namespace cloakly {

// The chain's reach into the IP check, the analyzer and the relay.
class WizardComposition::Host : public WizardChainHost, private AnalysisWizardValues {
public:
    explicit Host(WizardComposition& owner)
        : m_owner(owner)
    {
    }

    bool confirmReplace() override
    {
        return m_owner.m_parts.prompts.confirm(
            QStringLiteral("This wizard will delete all proxy in your proxy list and load new one!|"
                           "Do you want to continue?"),
            true);
    }
    void findActiveIP() override { ipChecker().btnFindIPClick(m_owner.m_wizard.data()); }
    void abortActiveIP() override { ipChecker().btnCancelIPCheckingClick(); }
    QString activeIP() const override { return m_owner.m_parts.analysis.ipChecker().ActiveIP_Label->text(); }
    // Resets the counters inherited from AnalysisWizardValues and passes itself to the analyzer,
    // which fills them in. The counts are then added into the chain's counters, so totals build up
    // across runs while RepeatAnalysis reflects only the latest run; for example, 3 working
    // proxies and then 2 give a WorkingCount of 5.
    void runAnalysis(WizardCounters& counters) override
    {
        WorkingCount = AnonymousCount = TransparentCount = 0;
        RepeatAnalysis = false;
        m_owner.m_parts.analysis.analyzer().RunProxyAnalysis(m_owner.m_wizard.data(), this);
        counters.WorkingCount += WorkingCount;
        counters.AnonymousCount += AnonymousCount;
        counters.TransparentCount += TransparentCount;
        counters.RepeatAnalysis = RepeatAnalysis;
    }
    void cancelAnalysis() override { m_owner.m_parts.analysis.analyzer().btnCancelAnalyzeClick(); }
    // Starts the relay only if it is not running, then reports the state afterwards, so a start
    // that failed returns false.
    bool startLocalProxy() override
    {
        if (!m_owner.m_parts.relay.isRunning())
            m_owner.m_parts.relayUi.miStartProxyClick();
        return m_owner.m_parts.relay.isRunning();
    }
    void useDirectConnection() override { m_owner.m_parts.relay.miDoNotUseRemoteProxyClick(); }
    bool directConnection() const override { return m_owner.m_parts.relay.DirectConnection; }
    // The next hop is set before switching to remote mode, so the switch uses the new address.
    void useRemoteProxy(const QString& hostPort, const QString& domain) override
    {
        m_owner.m_parts.relay.SetNextHop(hostPort, domain);
        m_owner.m_parts.relay.miUseRemoteProxyClick();
    }

private:
    // Does nothing when no wizard is open. The maximum is raised to at least 1 and the value is
    // clamped into range; for example, value 5 with maximum 0 gives a range of 0..1 and a value of
    // 1.
    void setProgress(int value, int maximum) override
    {
        if (TfrmWizard* w = m_owner.m_wizard) {
            w->ProgressBar->setRange(0, std::max(maximum, 1));
            w->ProgressBar->setValue(std::clamp(value, 0, std::max(maximum, 1)));
        }
    }
    IpCheckerPage& ipChecker() { return m_owner.m_parts.analysis.ipChecker(); }

    WizardComposition& m_owner;
};

WizardComposition::WizardComposition(const Parts& parts, LifeHooks& hooks)
    : m_parts(parts)
    , m_host(std::make_unique<Host>(*this))
{
    // The same open-wizard test is shared by the extractor and the privacy page.
    auto wizardOpen = [this] { return !m_wizard.isNull(); };
    m_parts.lists.commands().wizardTarget = [this]() -> ProxyTargetList* {
        return m_wizard ? &m_wizard->candidates() : nullptr;
    };
    m_parts.lists.extractor().wizardOpen = wizardOpen;
    m_parts.lists.extractor().wizardRunEnded = [this] {
        if (m_wizard)
            m_wizard->extractionEnded();
    };
    // Returns true when the open wizard takes the dropped text; false leaves it for the caller to
    // handle.
    m_parts.lists.wizardDrop = [this](const QString& text) {
        if (!m_wizard)
            return false;
        m_wizard->textDropped(text);
        return true;
    };
    m_parts.lists.heldAside = [this]() -> const QList<ProxyRecord>* {
        return m_wizard ? m_wizard->chain().keptList() : nullptr;
    };
    m_parts.privacy.setWizardExists(wizardOpen);
    QObject::connect(m_parts.frame.action(QStringLiteral("btnWizard")), &QAction::triggered, &m_parts.frame,
                     [this] { btnWizardClick(); });
    hooks.openWizard = [this] { btnWizardClick(); };
    // A shutdown while the wizard is open cancels its run and closes it first.
    hooks.abortAnalysis = [this, before = hooks.abortAnalysis] {
        if (m_wizard)
            m_wizard->abortForShutdown();
        if (before)
            before();
    };
}

WizardComposition::~WizardComposition() = default;

// Re-entry is blocked while a wizard is open. m_wizard points at the wizard only for the duration
// of runModal and is cleared before the unique_ptr destroys it at the end of the method.
void WizardComposition::btnWizardClick()
{
    if (m_wizard)
        return;
    std::unique_ptr<TfrmWizard> wizard = createWizard();
    m_wizard = wizard.get();
    m_parts.prompts.runModal(*wizard);
    m_wizard = nullptr;
}

// The caller owns the returned wizard, whose parent is the frame. The lambdas hold references to
// the commands, extractor and privacy objects fetched here, not copies of them.
std::unique_ptr<TfrmWizard> WizardComposition::createWizard()
{
    ProxyListCommandsUi& commands = m_parts.lists.commands();
    ProxyExtractorUi& extractor = m_parts.lists.extractor();
    PrivacyPage& privacy = m_parts.privacy.page();
    WizardServices services{
        m_parts.lists.model(),
        m_parts.lists.resolver(),
        m_parts.prompts,
        m_parts.store(),
        m_parts.programDir,
        *m_host,
        commands.definerSettings,
        [this](const QString& page) { m_parts.frame.showPage(page); },
        [&privacy](int node, bool checked) { privacy.setLeafChecked(node, checked); },
        [&privacy] { return privacy.btnClearPrivacyClick(); },
        [&commands](bool byName) {
            // byName selects Domain mode; otherwise the proxy is added by address.
            commands.addProxy(byName ? ProxyListCommandsUi::AddMode::Domain : ProxyListCommandsUi::AddMode::Address);
        },
        [&commands] { commands.loadFromFile(); },
        [&commands](const QString* dropped) {
            // Text dropped on the wizard is loaded when it is given; otherwise the clipboard is
            // read.
            if (dropped)
                commands.loadFromClipboard(*dropped);
            else
                commands.loadFromClipboard();
        },
        [&commands] { commands.removeSelected(); },
        [&commands] { commands.editProxy(); },
        [&extractor](bool search, const QString& input, const ExtractPanel& panel) {
            return extractor.startForWizard(search, input, panel);
        },
        [&extractor] { extractor.btnCancelExtractClick(); },
        [&extractor] { return extractor.extraction().running(); },
        [this] { return m_parts.relay.DirectConnection; },
    };
    return std::make_unique<TfrmWizard>(std::move(services), &m_parts.frame);
}

} // namespace cloakly
