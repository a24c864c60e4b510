#pragma once

#include <QIcon>
#include <QPixmap>
#include <QString>

namespace cloakly {

// The toolbar, status and header pictures, painted so the program needs no
// image files: simple flat shapes in the colours of an office-style toolbar.
class ShellIcons {
public:
    // Names: "monitor", "analyzer", "privacy", "wizard", "setup", "help", "close",
    // "proxy-on", "proxy-off", "tray".
    static QIcon icon(const QString& name);
    // The picture beside a setup page's header, one per setup node (0..8).
    static QPixmap setupPicture(int node);
};

} // namespace cloakly
