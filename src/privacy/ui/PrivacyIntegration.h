#pragma once

#include <QString>

#include <functional>

namespace cloakly {

class PrivacyPage;
class Settings;
class TfrmMain;
class UserPrompts;
struct LifeHooks;

// The privacy cleaner composed into the main window: the page on PrivacySheet,
// the stored selection ("PrivacyItem-N"), the start-up entries and the
// "Track Cleaner" button.
class PrivacyIntegration {
public:
    PrivacyIntegration(TfrmMain& frame, Settings& settings, UserPrompts& prompts, const QString& programDir,
                       LifeHooks& hooks);

    PrivacyPage& page() { return *m_page; }
    // Whether the wizard window exists (the wizard sets it when it is composed).
    void setWizardExists(std::function<bool()> exists);

private:
    PrivacyPage* m_page = nullptr;  // owned by the frame
};

} // namespace cloakly
