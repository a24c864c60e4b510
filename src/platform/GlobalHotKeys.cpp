#include "platform/GlobalHotKeys.h"

#include "platform/InProcessHotKeys.h"
#include "platform/X11HotKeys.h"

#include <QGuiApplication>

namespace cloakly {

std::unique_ptr<GlobalHotKeys> GlobalHotKeys::create()
{
    // Only the xcb platform has a connection; asking for it elsewhere gives null.
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        if (x11 && x11->connection())
            return std::make_unique<X11HotKeys>(x11->connection());
    }
    return std::make_unique<InProcessHotKeys>();
}

} // namespace cloakly
