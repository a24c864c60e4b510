#include "app/CloaklyApp.h"

#include "app/SignalBridge.h"
#include "core/Settings.h"
#include "core/ui/ProgramLife.h"
#include "core/ui/QtUserPrompts.h"
#include "core/ui/TfrmMain.h"
#include "proxy_server/TCKHttpProxy.h"

#include <QLineEdit>

namespace cloakly {

CloaklyApp::CloaklyApp(const QString& programDir, UserPrompts* prompts)
    : m_settings(std::make_unique<Settings>())
    , m_frame(std::make_unique<TfrmMain>())
{
    if (!prompts) {
        m_ownPrompts = std::make_unique<QtUserPrompts>(m_frame.get());
        prompts = m_ownPrompts.get();
    }
    m_prompts = prompts;
    m_engine = new TCKHttpProxy(m_frame.get());

    LifeHooks hooks;
    // Until the relay policy takes over, start-up starts the engine directly
    // on the configured port.
    hooks.startProxy = [this] {
        bool ok = false;
        const int port = m_frame->ProxyPortEdit->text().trimmed().toInt(&ok);
        if (!ok || port < 1 || port > 65535)
            return;
        m_engine->setPort(port);
        const QString error = m_engine->Start();
        if (!error.isEmpty())
            m_prompts->error(error);
        else
            m_frame->setStatusText(0, QStringLiteral(" Proxy ON!"));
    };
    m_life = new ProgramLife(*m_frame, programDir, *m_prompts, *m_settings, std::move(hooks));
    m_signals = std::make_unique<SignalBridge>([this] { m_life->miCloseClick(); });
}

CloaklyApp::~CloaklyApp()
{
    m_signals.reset();
    m_frame.reset();
}

bool CloaklyApp::start()
{
    if (m_life->start())
        m_frame->show();
    return true;
}

} // namespace cloakly
