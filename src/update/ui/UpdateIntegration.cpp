#include "update/ui/UpdateIntegration.h"

#include "core/Endpoints.h"
#include "core/UserPrompts.h"
#include "core/ui/LifeHooks.h"
#include "core/ui/TfrmMain.h"
#include "update/StartupVersionCheck.h"
#include "update/UpdateFiles.h"

#include <QAction>
#include <QApplication>

#include <memory>
#include <utility>

namespace cloakly {

UpdateIntegration::UpdateIntegration(Parts parts, LifeHooks& hooks)
    : m_parts(std::move(parts))
    , m_check(new StartupVersionCheck(m_parts.versionText, this))
{
    m_noticeTimer.setSingleShot(true);
    connect(&m_noticeTimer, &QTimer::timeout, this, &UpdateIntegration::tryNotice);
    connect(m_check, &StartupVersionCheck::newerVersion, this, &UpdateIntegration::newerVersion);
    for (const char* name : {"miCheckVersion", "miCheckUpgrade"}) {
        if (QAction* action = m_parts.frame.action(QLatin1String(name)))
            connect(action, &QAction::triggered, this, &UpdateIntegration::miCheckVersionClick);
    }
    hooks.startVersionCheck = [this] { startVersionCheck(); };
    hooks.abortVersionCheck = [this, before = hooks.abortVersionCheck] {
        abortVersionCheck();
        if (before)
            before();
    };
}

UpdateIntegration::~UpdateIntegration() = default;

void UpdateIntegration::miCheckVersionClick()
{
    showUpgradeWindow(false);
}

void UpdateIntegration::showUpgradeWindow(bool checkAtOnce)
{
    // The tray menu stays usable while the window is open: one window at a time.
    if (m_window || m_shuttingDown)
        return;
    auto window = std::make_unique<TfrmUpgrade>(
        TfrmUpgrade::Services{m_parts.prompts, m_parts.versionText, Endpoints::updatesUrl(), m_parts.opener,
                              m_parts.downloadFolder},
        &m_parts.frame);
    window->setCheckOnShow(checkAtOnce);
    m_window = window.get();
    m_parts.prompts.runModal(*window);
    const bool endProgram = window->programEndRequested();
    // Released only now: every handler of the window has returned.
    window.reset();
    if (endProgram && m_parts.endProgram)
        m_parts.endProgram();
}

void UpdateIntegration::startVersionCheck()
{
    if (!m_shuttingDown)
        m_check->start(Endpoints::updatesUrl() + QLatin1String(UpdateFiles::kLastVersion));
}

void UpdateIntegration::abortVersionCheck()
{
    m_shuttingDown = true;
    m_pendingNotice.clear();
    m_noticeTimer.stop();
    m_check->abort();
    if (m_window)
        m_window->abortForShutdown();
}

void UpdateIntegration::newerVersion(const QString& text)
{
    if (m_shuttingDown)
        return;
    m_pendingNotice = text;
    // Never from inside the client's signal.
    m_noticeTimer.start(0);
}

bool UpdateIntegration::readyForNotice() const
{
    // The completion step (message 0x7EB) enables the command; before it the
    // splash may still be up.
    const QAction* command = m_parts.frame.action(QStringLiteral("miCheckVersion"));
    if (command && !command->isEnabled())
        return false;
    if (m_parts.firstRunPending && m_parts.firstRunPending())
        return false;
    // A question, a dialog or the wizard is open: ours comes after it.
    return QApplication::activeModalWidget() == nullptr;
}

void UpdateIntegration::tryNotice()
{
    if (m_pendingNotice.isEmpty() || m_shuttingDown)
        return;
    if (m_window) {
        // The user is already looking at the versions.
        m_pendingNotice.clear();
        return;
    }
    if (!readyForNotice()) {
        m_noticeTimer.start(kNoticeRetryMs);
        return;
    }
    const QString text = std::exchange(m_pendingNotice, QString());
    if (m_parts.prompts.confirm(QStringLiteral("New version ") + text
                                + QStringLiteral(" released! Do you want view it?")))
        showUpgradeWindow(true);
}

} // namespace cloakly
