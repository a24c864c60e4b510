#pragma once

#include "update/ui/TfrmUpgrade.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <functional>
#include <utility>

namespace cloakly {

class StartupVersionCheck;
class TfrmMain;
class UserPrompts;
struct LifeHooks;

// The update check composed into the main window: the start-up check behind
// the startVersionCheck and abortVersionCheck entries, its notice, and
// "Check For New a Versions!" (miCheckVersion, miCheckUpgrade) opening the
// upgrade window. When the window hands the installer to the desktop, the
// program ends through its normal shutdown sequence.
class UpdateIntegration : public QObject {
    Q_OBJECT
public:
    struct Parts {
        TfrmMain& frame;
        UserPrompts& prompts;
        QString versionText;                // the running program's
        std::function<void()> endProgram;   // the shutdown sequence, as the tray's "Exit"
        TfrmUpgrade::Opener opener = {};    // empty: QDesktopServices::openUrl
        QString downloadFolder = {};        // empty: the user's download folder
        // True while the first-run questions are still to come; the notice
        // waits for them. Empty: none to wait for.
        std::function<bool()> firstRunPending = {};
    };

    // How often a waiting notice looks again whether it may show.
    static constexpr int kNoticeRetryMs = 250;

    UpdateIntegration(Parts parts, LifeHooks& hooks);
    ~UpdateIntegration() override;

    // Where the upgrade window hands the installer (tests give their own).
    void setOpener(TfrmUpgrade::Opener opener) { m_parts.opener = std::move(opener); }

    void miCheckVersionClick();
    void startVersionCheck();
    void abortVersionCheck();

    // The upgrade window while it is open.
    TfrmUpgrade* upgradeWindow() const { return m_window; }
    StartupVersionCheck& startupCheck() { return *m_check; }

private:
    void showUpgradeWindow(bool checkAtOnce);
    void newerVersion(const QString& text);
    // Shows the waiting notice once the program is ready for it.
    void tryNotice();
    bool readyForNotice() const;

    Parts m_parts;
    StartupVersionCheck* m_check = nullptr;
    QPointer<TfrmUpgrade> m_window;
    QString m_pendingNotice;
    QTimer m_noticeTimer;
    bool m_shuttingDown = false;
};

} // namespace cloakly
