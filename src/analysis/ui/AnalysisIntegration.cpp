#include "analysis/ui/AnalysisIntegration.h"

#include "analysis/ui/IpCheckerPage.h"
#include "core/ui/LifeHooks.h"
#include "core/ui/TfrmMain.h"
#include "net/HttpClient.h"
#include "platform/DialUp.h"
#include "platform/LocalAddresses.h"

namespace cloakly {

AnalysisIntegration::AnalysisIntegration(TfrmMain& frame, UserPrompts& prompts, LifeHooks& hooks)
    : m_client(std::make_unique<HttpClient>())
{
    IpCheckerPage::Machine machine;
    machine.dialUpAddress = [] { return DialUp().GetDialUpAddress(); };
    machine.ownAddresses = [] { return LocalIPv4Addresses(); };
    m_ipChecker = new IpCheckerPage(frame, *m_client, prompts, std::move(machine), &frame);
    hooks.findActiveIP = [this] { m_ipChecker->btnFindIPClick(nullptr); };
    hooks.abortActiveIP = [this] { m_ipChecker->abortForShutdown(); };
}

AnalysisIntegration::~AnalysisIntegration() = default;

} // namespace cloakly
