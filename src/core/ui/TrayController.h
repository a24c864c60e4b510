#pragma once

#include <QObject>
#include <QStringList>

#include <functional>

class QMenu;
class QSystemTrayIcon;

namespace cloakly {

// The notification-area icon and its menu. The icon is shown where the desktop
// has a tray; the menu exists either way, so it can be used and tested headless.
class TrayController : public QObject {
    Q_OBJECT
public:
    // menu is the tray menu of the frame; its "Favorites" entry (objectName
    // "miFavorites") gets the favourites sub-menu.
    TrayController(QMenu& menu, QObject* parent = nullptr);
    ~TrayController() override;

    static QString hint();

    // Shows the icon when the desktop has a tray.
    void show();
    // Rebuilds the "Favorites" sub-menu, as pressing the right button does first.
    void rebuildFavorites();
    QMenu* favoritesMenu() const { return m_favorites; }

    std::function<QStringList()> favoriteLines;
    std::function<void()> onDoubleClick;
    std::function<void()> onOrganizeFavorites;
    std::function<void(const QString& line)> onFavoriteChosen;

    QSystemTrayIcon* TrayIcon = nullptr;

private:
    QMenu& m_menu;
    QMenu* m_favorites = nullptr;
};

} // namespace cloakly
