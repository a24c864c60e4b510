/*
 * Owns the tray icon and attaches a Favorites submenu to the given tray menu, which it holds by
 * reference and so must outlive it. The submenu is rebuilt from favoriteLines every time the tray
 * menu opens, so it always shows the current list. Double-click, Organize Favorites and the choice
 * of a favorite leave through std::function hooks, each doing nothing when unset.
 */
#include "core/ui/TrayController.h"

#include "core/ui/ShellIcons.h"

#include <QAction>
#include <QMenu>
#include <QSystemTrayIcon>

namespace cloakly {

TrayController::TrayController(QMenu& menu, QObject* parent)
    : QObject(parent)
    , m_menu(menu)
{
    TrayIcon = new QSystemTrayIcon(ShellIcons::icon(QStringLiteral("tray")), this);
    TrayIcon->setObjectName(QStringLiteral("TrayIcon"));
    TrayIcon->setToolTip(hint());
    TrayIcon->setContextMenu(&m_menu);
    // Only a double-click is acted on; single clicks and the context-menu trigger are left to Qt.
    connect(TrayIcon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::DoubleClick && onDoubleClick)
            onDoubleClick();
    });

    // Parented to the tray menu, so it is deleted with that menu.
    m_favorites = new QMenu(QStringLiteral("Favorites"), &m_menu);
    m_favorites->setObjectName(QStringLiteral("FavoritesMenu"));
    // If the tray menu has no miFavorites action, the submenu is still built but cannot be
    // reached.
    if (QAction* item = m_menu.findChild<QAction*>(QStringLiteral("miFavorites")))
        item->setMenu(m_favorites);
    // The menu is rebuilt each time it opens, so it always shows the current list.
    connect(&m_menu, &QMenu::aboutToShow, this, [this] { rebuildFavorites(); });
}

TrayController::~TrayController() = default;

QString TrayController::hint()
{
    return QStringLiteral("Press Right Button And Select Exit For The Exit!");
}

void TrayController::show()
{
    // The icon is shown only when the platform reports a system tray.
    if (QSystemTrayIcon::isSystemTrayAvailable())
        TrayIcon->show();
}

void TrayController::rebuildFavorites()
{
    // clear deletes the actions this menu owns, along with the connections made on the previous
    // opening, so entries never pile up.
    m_favorites->clear();
    QAction* organize = m_favorites->addAction(QStringLiteral("Organize Favorites"));
    organize->setObjectName(QStringLiteral("miOrganizeFavorites"));
    connect(organize, &QAction::triggered, this, [this] {
        if (onOrganizeFavorites)
            onOrganizeFavorites();
    });
    m_favorites->addSeparator();
    // Without a favoriteLines hook only Organize Favorites and the separator appear.
    const QStringList lines = favoriteLines ? favoriteLines() : QStringList();
    for (const QString& line : lines) {
        QAction* entry = m_favorites->addAction(line);
        // line is captured by value, so each entry passes its own text even after the list goes
        // out of scope.
        connect(entry, &QAction::triggered, this, [this, line] {
            if (onFavoriteChosen)
                onFavoriteChosen(line);
        });
    }
}

} // namespace cloakly
