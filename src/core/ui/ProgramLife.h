#pragma once

#include "core/ConfigStore.h"
#include "core/Settings.h"
#include "core/UserPrompts.h"
#include "core/ui/LifeHooks.h"

#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

namespace cloakly {

class MessageSettings;
class TfrmAbout;
class TfrmMain;

// The life of the process: the creation step, the activation sequence that
// loads every stored setting and list in a fixed order, the completion step
// that unlocks the commands, the first-run questions, the close question and
// the shutdown sequence that saves everything.
class ProgramLife : public QObject {
    Q_OBJECT
public:
    ProgramLife(TfrmMain& frame, QString programDir, UserPrompts& prompts, Settings& settings, LifeHooks hooks);
    ~ProgramLife() override;

    // "2.0.0.1" from the build, and the caption made of it.
    static QString versionText();
    static QString caption();

    // The entry's first question: start hidden in the tray?
    static bool readGoSysTray(const QString& programDir);

    // Entry steps 2 and 3: the creation step, then (when the window is to be
    // shown) the activation sequence under the splash. Returns whether the main
    // window is to be shown.
    bool start();

    void creationStep();
    void activate();
    void ShowLoadingStatus(const QString& text);
    void CompleteStartup();
    void StartupTimerTimer();
    // The close question; true when the window may close.
    bool closeQuery();
    // Tray "Exit": shut down without asking. Also run for SIGTERM and SIGINT.
    void miCloseClick();
    void shutdownSequence();
    // The shutdown sequence has run: nothing more is to be shown.
    bool closed() const { return m_closed; }
    void ShowFromTray();
    void HideToTray();
    void cbRunOnStartupClick();
    void cbStayOnTopClick();
    void miAboutMainClick();

    bool ActivationDone = false;
    bool ShuttingDown = false;
    QPointer<TfrmAbout> SplashForm;
    QHostAddress LocalAddress;

    const QString& programDir() const { return m_programDir; }
    ConfigStore& store() { return m_store; }
    QTimer& proxyAbortTimer() { return m_proxyAbortTimer; }
    QTimer& startupTimer() { return m_startupTimer; }

private:
    // The shutdown has begun: network checks in progress end now.
    void abortChecks();
    void fillProxyAddresses();
    void selectProxyAddress(const QString& address);
    void bindFrameSettings();
    void applyStayOnTop(bool onTop);
    void registerHotKeys();
    static void quitSoon();

    TfrmMain& m_frame;
    QString m_programDir;
    UserPrompts& m_prompts;
    Settings& m_settings;
    LifeHooks m_hooks;
    ConfigStore m_store;
    QTimer m_proxyAbortTimer;
    QTimer m_startupTimer;
    MessageSettings* m_messageSettings = nullptr;
    bool m_closeQuestionRemoved = false;
    bool m_closed = false;
};

} // namespace cloakly
