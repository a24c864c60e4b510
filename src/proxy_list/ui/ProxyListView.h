#pragma once

#include <QWidget>

#include <functional>

class QTreeView;

namespace cloakly {

class ProxyListModel;

// The proxy list as the user sees it on AnalyzerSheet: a report-style view of
// the model's rows with their status icons, and the legend strip under it.
class ProxyListView : public QWidget {
    Q_OBJECT
public:
    ProxyListView(ProxyListModel& model, QWidget* parent = nullptr);

    // A 10 x 10 circle in the status colour; index = status code.
    static QIcon statusIcon(int status);

    // Scrolls the first row into view (after a sort).
    void scrollToTop();

    // The list's context menu; the list commands fill it in.
    std::function<void(const QPoint& globalPos)> onContextMenu;

    QTreeView* ProxyList = nullptr;
};

} // namespace cloakly
