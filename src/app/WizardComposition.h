#pragma once

#include <QPointer>

#include <functional>
#include <memory>

namespace cloakly {

class AnalysisIntegration;
class ConfigStore;
class PrivacyIntegration;
class ProxyListIntegration;
class RelayPolicy;
class RelayPolicyUi;
class TfrmMain;
class TfrmWizard;
class UserPrompts;
struct LifeHooks;

// The wizard wired to the subsystems it drives: the list commands and the
// extraction point at its candidate list while it is open, its chain reaches
// the IP check, the analyzer and the relay, and its clean path the privacy page.
class WizardComposition {
public:
    struct Parts {
        TfrmMain& frame;
        UserPrompts& prompts;
        ProxyListIntegration& lists;
        AnalysisIntegration& analysis;
        RelayPolicy& relay;
        RelayPolicyUi& relayUi;
        PrivacyIntegration& privacy;
        std::function<ConfigStore&()> store;
        QString programDir;
    };
    WizardComposition(const Parts& parts, LifeHooks& hooks);
    ~WizardComposition();

    // Opens the wizard modally; returns when it has closed.
    void btnWizardClick();
    // A wizard over the program's parts, not yet shown (the screenshots use it too).
    std::unique_ptr<TfrmWizard> createWizard();
    TfrmWizard* wizard() const { return m_wizard; }

private:
    class Host;
    Parts m_parts;
    std::unique_ptr<Host> m_host;
    QPointer<TfrmWizard> m_wizard;
};

} // namespace cloakly
