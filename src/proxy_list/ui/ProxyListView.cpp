/*
 * Builds the visible proxy list: a tree view set up as a flat, row-selecting report over the
 * model, and under it a legend strip with the four status icons and their captions. The
 * constructor gives the model a decoration callback that turns each status into its icon. It also
 * gives the view the model's own selection model, so both see the same selection. Column widths
 * come from the model's column table by index. Right-clicks are forwarded as global positions
 * through onContextMenu, which does nothing until it is assigned.
 */
#include "proxy_list/ui/ProxyListView.h"

#include "proxy_list/ProxyListModel.h"
#include "proxy_list/ProxyStatus.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QTreeView>
#include <QVBoxLayout>

namespace cloakly {

namespace {

// Draws an antialiased 10 by 10 circle on a transparent pixmap, with an outline darker(140) than
// the fill. The half-pixel offset puts the one-pixel pen on pixel centres, so the outline stays
// inside the pixmap.
QPixmap circle(const char* colour)
{
    QPixmap pm(10, 10);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor c{QLatin1String(colour)};
    p.setPen(c.darker(140));
    p.setBrush(c);
    p.drawEllipse(QRectF(0.5, 0.5, 9, 9));
    return pm;
}

} // namespace

QIcon ProxyListView::statusIcon(int status)
{
    // The four icons are built once, on the first call, from rows 0 to 3 of ProxyStatusTable;
    // every later call and the legend share them.
    static const QIcon icons[4] = {
        QIcon(circle(ProxyStatusTable[0].iconColour)), QIcon(circle(ProxyStatusTable[1].iconColour)),
        QIcon(circle(ProxyStatusTable[2].iconColour)), QIcon(circle(ProxyStatusTable[3].iconColour))};
    // An out-of-range code, such as -1 or 7, gets the icon of status 0.
    return icons[(status >= 0 && status < 4) ? status : 0];
}

ProxyListView::ProxyListView(ProxyListModel& model, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("ProxyListView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);

    // The model asks this callback for each row's decoration and receives the status icon wrapped
    // in a QVariant.
    model.setStatusDecoration([](ProxyStatus s) { return QVariant(statusIcon(int(s))); });
    ProxyList = new QTreeView(this);
    ProxyList->setObjectName(QStringLiteral("ProxyList"));
    ProxyList->setModel(&model);
    ProxyList->setSelectionModel(model.selectionModel());
    ProxyList->setRootIsDecorated(false);
    ProxyList->setUniformRowHeights(true);
    ProxyList->setItemsExpandable(false);
    ProxyList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ProxyList->setSelectionBehavior(QAbstractItemView::SelectRows);
    ProxyList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ProxyList->setIconSize(QSize(10, 10));
    // The column widths are sized for a compact list font.
    QFont compact = ProxyList->font();
    // A 10-point font becomes 8.5 points.
    compact.setPointSizeF(compact.pointSizeF() * 0.85);
    ProxyList->setFont(compact);
    ProxyList->setIndentation(0);
    ProxyList->setContextMenuPolicy(Qt::CustomContextMenu);
    // The selection stays visible when the list loses the focus.
    QPalette palette = ProxyList->palette();
    palette.setColor(QPalette::Inactive, QPalette::Highlight, palette.color(QPalette::Active, QPalette::Highlight));
    palette.setColor(QPalette::Inactive, QPalette::HighlightedText,
                     palette.color(QPalette::Active, QPalette::HighlightedText));
    ProxyList->setPalette(palette);
    for (int i = 0; i < int(ProxyListModel::Columns.size()); ++i)
        ProxyList->header()->resizeSection(i, ProxyListModel::Columns[size_t(i)].width);
    // pos is in viewport coordinates, so it is mapped to global coordinates before being handed
    // on. If the callback is unset, the request is ignored.
    connect(ProxyList, &QTreeView::customContextMenuRequested, this, [this](const QPoint& pos) {
        if (onContextMenu)
            onContextMenu(ProxyList->viewport()->mapToGlobal(pos));
    });
    // Stretch factor 1 gives all spare height to the list, while the legend keeps its natural
    // height.
    layout->addWidget(ProxyList, 1);

    auto* legend = new QWidget(this);
    legend->setObjectName(QStringLiteral("ProxyLegend"));
    auto* strip = new QHBoxLayout(legend);
    strip->setContentsMargins(2, 0, 2, 0);
    // The legend follows status codes 0 to 3, each an icon, its caption and 10 pixels of space.
    for (int status : {0, 1, 2, 3}) {
        auto* icon = new QLabel(legend);
        icon->setPixmap(statusIcon(status).pixmap(10, 10));
        auto* caption = new QLabel(QLatin1String(ProxyStatusTable[size_t(status)].legendCaption), legend);
        strip->addWidget(icon);
        strip->addWidget(caption);
        strip->addSpacing(10);
    }
    strip->addStretch();
    layout->addWidget(legend);
}

void ProxyListView::scrollToTop()
{
    ProxyList->scrollToTop();
}

} // namespace cloakly
