/*
 * Builds the analysis subsystem: a config store read from Program.Cfg, one HTTP client shared with
 * the IP checker, and a judge server. It then creates the IP checker, the settings page, the
 * analyzer and the speed analysis, all parented to the frame, in that order because each later
 * part takes the earlier ones. Finally it fills three life hooks: finding the active IP, aborting
 * at shutdown, and applying options.
 */
#include "analysis/ui/AnalysisIntegration.h"

#include "analysis/JudgeServer.h"
#include "core/Endpoints.h"
#include "analysis/ui/IpCheckerPage.h"
#include "analysis/ui/ProxyAnalysisUi.h"
#include "analysis/ui/ProxyAnalyzerSettingsPage.h"
#include "analysis/ui/ProxySpeedAnalysis.h"
#include "core/ConfigStore.h"
#include "core/ui/LifeHooks.h"
#include "core/ui/ProgramSetupSheet.h"
#include "core/ui/TfrmMain.h"
#include "net/HttpClient.h"
#include "platform/DialUp.h"
#include "platform/LocalAddresses.h"
#include "proxy_list/ui/ProxyListMenus.h"

#include <QMenu>

#include <sys/resource.h>

namespace cloakly {

namespace {

// Hundreds of proxies under test hold three sockets each.
void raiseOpenFileLimit()
{
    // Raises the soft limit on open descriptors to the hard limit; if a call fails or the two are
    // already equal, the limit stays as it was.
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

} // namespace

AnalysisIntegration::AnalysisIntegration(const Parts& parts, LifeHooks& hooks)
    : m_store(std::make_unique<ConfigStore>(parts.programDir + QLatin1String("Program.Cfg")))
    , m_client(std::make_unique<HttpClient>())
    , m_judge(std::make_unique<JudgeServer>())
{
    raiseOpenFileLimit();
    TfrmMain& frame = parts.frame;
    // Tests and scripts keep the judge on loopback.
    const QString judgeListen = Endpoints::localJudgeListen();
    if (const qsizetype colon = judgeListen.lastIndexOf(QLatin1Char(':')); colon > 0) {
        m_judge->address = judgeListen.left(colon).toLatin1();
        m_judge->ports = {judgeListen.mid(colon + 1)};
    }

    IpCheckerPage::Machine machine;
    machine.dialUpAddress = [] { return DialUp().GetDialUpAddress(); };
    machine.ownAddresses = [] { return LocalIPv4Addresses(); };
    m_ipChecker = new IpCheckerPage(frame, *m_client, parts.prompts, std::move(machine), &frame);

    QWidget* settingsSheet = frame.SetupSheetTree->findChild<QWidget*>(QStringLiteral("ProxyAnalyzerSheet"));
    m_settingsPage = new ProxyAnalyzerSettingsPage(settingsSheet, *m_store, &frame);
    m_settingsPage->bindSettings(parts.settings);

    m_analyzer = new ProxyAnalysisUi(frame, parts.menus, parts.list, *m_settingsPage, *m_ipChecker, *m_judge, parts.blink, *m_store,
                                     parts.prompts, parts.clock, &frame);

    m_speed = new ProxySpeedAnalysis(&frame, parts.list, m_analyzer->AnalyzeProxyMenu, parts.menus, parts.prompts,
                                     parts.clock, &frame);

    // No sender means the check shows its progress panel.
    hooks.findActiveIP = [this] { m_ipChecker->btnFindIPClick(nullptr); };
    hooks.abortAnalysis = [this] {
        m_analyzer->abortForShutdown();
        m_speed->abortForShutdown();
        m_ipChecker->abortForShutdown();
    };
    // The analysis switches run before the modifier switches.
    hooks.applyOptions = [this, modifiers = hooks.applyOptions] {
        m_settingsPage->loadMessageBoxes();
        m_settingsPage->applyOptions();
        // modifiers holds whatever applyOptions was before this assignment; if it was empty, it is
        // skipped.
        if (modifiers)
            modifiers();
    };
}

AnalysisIntegration::~AnalysisIntegration() = default;

} // namespace cloakly
