#pragma once

#include <QObject>
#include <QPointer>

class QAction;
class QMenu;
class QWidget;

namespace cloakly {

class Clock;
class ProxyListMenus;
class ProxyListModel;
class TfrmSpeedTest;
class UserPrompts;

// "Analyze Speed All" and "Analyze Speed Selected": the speed test window
// filled with the direct connection and the chosen proxies. The results stay
// in that window; the proxy list is not changed.
class ProxySpeedAnalysis : public QObject {
    Q_OBJECT
public:
    ProxySpeedAnalysis(QWidget* window, ProxyListModel& list, QMenu* analyzeMenu, ProxyListMenus& menus,
                       UserPrompts& prompts, const Clock& clock, QObject* parent = nullptr);

    // The one operation; the mode is "selected" when the sender is
    // pmiAnalyzeSpeedSelected, "all" otherwise.
    void pmiAnalyzeSpeedAllClick(QObject* sender);
    void miAnalyzeSpeedAllClick();
    void miAnalyzeSpeedSelectedClick();
    // Shutdown: an open window stops its download and closes.
    void abortForShutdown();

    QAction* pmiAnalyzeSpeedAll = nullptr;
    QAction* pmiAnalyzeSpeedSelected = nullptr;

private:
    QWidget* m_window;
    ProxyListModel& m_list;
    UserPrompts& m_prompts;
    const Clock& m_clock;
    QPointer<TfrmSpeedTest> m_open;
};

} // namespace cloakly
