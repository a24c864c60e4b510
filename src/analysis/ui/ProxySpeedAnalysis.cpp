/*
 * Adds the two speed entries to the analyze menu and routes them, together with the list menu's
 * two speed entries, into one handler. That handler shows a modal speed test window listing the
 * direct connection followed by the chosen proxies. A guarded pointer to the open window blocks a
 * second run and lets abortForShutdown reach the window while the modal loop runs.
 */
#include "analysis/ui/ProxySpeedAnalysis.h"

#include "core/UserPrompts.h"
#include "core/ui/DialogLayout.h"
#include "proxy_list/ProxyListModel.h"
#include "proxy_list/ui/ProxyListMenus.h"
#include "tools/ui/TfrmSpeedTest.h"

#include <QAction>
#include <QMenu>
#include <QTreeWidget>

namespace cloakly {

ProxySpeedAnalysis::ProxySpeedAnalysis(QWidget* window, ProxyListModel& list, QMenu* analyzeMenu,
                                       ProxyListMenus& menus, UserPrompts& prompts, const Clock& clock,
                                       QObject* parent)
    : QObject(parent)
    , m_window(window)
    , m_list(list)
    , m_prompts(prompts)
    , m_clock(clock)
{
    analyzeMenu->addSeparator();
    pmiAnalyzeSpeedAll = namedAction(analyzeMenu, "pmiAnalyzeSpeedAll", "Analyze Speed All");
    pmiAnalyzeSpeedSelected = namedAction(analyzeMenu, "pmiAnalyzeSpeedSelected", "Analyze Speed Selected");
    // Each action passes itself as the sender, which is how the handler tells the two modes apart.
    for (QAction* a : {pmiAnalyzeSpeedAll, pmiAnalyzeSpeedSelected})
        connect(a, &QAction::triggered, this, [this, a] { pmiAnalyzeSpeedAllClick(a); });
    connect(menus.miAnalyzeSpeedAll, &QAction::triggered, this, &ProxySpeedAnalysis::miAnalyzeSpeedAllClick);
    connect(menus.miAnalyzeSpeedSelected, &QAction::triggered, this,
            &ProxySpeedAnalysis::miAnalyzeSpeedSelectedClick);
}

void ProxySpeedAnalysis::miAnalyzeSpeedAllClick()
{
    // The list menu entries forward the matching popup action, so the mode check compares against
    // pmiAnalyzeSpeedSelected for both menus.
    pmiAnalyzeSpeedAllClick(pmiAnalyzeSpeedAll);
}

void ProxySpeedAnalysis::miAnalyzeSpeedSelectedClick()
{
    pmiAnalyzeSpeedAllClick(pmiAnalyzeSpeedSelected);
}

void ProxySpeedAnalysis::pmiAnalyzeSpeedAllClick(QObject* sender)
{
    // The window lives on this function's stack, so the guarded pointer clears itself when the
    // window is destroyed on return; until then any further click is ignored.
    if (m_open)
        return;
    const bool selectedMode = sender == pmiAnalyzeSpeedSelected;
    if (m_list.rowCount() == 0) {
        m_prompts.error(QStringLiteral("Proxy list is empty! Please use add button to add one or more proxy!"));
        return;
    }
    const QList<int> selected = m_list.selectedRows();
    if (selectedMode && selected.isEmpty()) {
        m_prompts.error(QStringLiteral("You have to select one proxy!"));
        return;
    }
    TfrmSpeedTest window(m_clock, m_window);
    // Row 0 is always the direct connection, and it is the row preselected below; every row starts
    // with the value "0".
    window.addRow(QStringLiteral("Direct"), QString(), QStringLiteral("Connection"), QStringLiteral("0"));
    const auto add = [&](int r) {
        const ProxyRecord& record = m_list.record(r);
        window.addRow(record.Address, record.Port, record.Country, QStringLiteral("0"));
    };
    if (selectedMode) {
        for (int r : selected)
            add(r);
    } else {
        for (int r = 0; r < m_list.rowCount(); ++r)
            add(r);
    }
    window.TestProxyList->topLevelItem(0)->setSelected(true);
    // Set just before the modal loop starts, so abortForShutdown can reach the window while
    // runModal blocks.
    m_open = &window;
    m_prompts.runModal(window);
}

void ProxySpeedAnalysis::abortForShutdown()
{
    if (m_open)
        m_open->abortForShutdown();
}

} // namespace cloakly
