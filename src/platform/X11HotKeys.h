#pragma once

#include "platform/GlobalHotKeys.h"

#include <QAbstractNativeEventFilter>
#include <QHash>
#include <QList>
#include <QObject>

#include <cstdint>

struct xcb_connection_t;
typedef struct _XCBKeySymbols xcb_key_symbols_t;

namespace cloakly {

// Hot keys as passive key grabs on the root windows of the X server. A key
// another client has grabbed fails with BadAccess, which is what "could not
// be taken" means here.
class X11HotKeys : public GlobalHotKeys, private QAbstractNativeEventFilter {
public:
    explicit X11HotKeys(xcb_connection_t* connection);
    ~X11HotKeys() override;
    X11HotKeys(const X11HotKeys&) = delete;
    X11HotKeys& operator=(const X11HotKeys&) = delete;

    bool registerKey(int code) override;
    void unregisterKey(int code) override;

private:
    struct Grab {
        int count = 0;
        QList<uint8_t> keycodes;
        uint16_t modifiers = 0;
    };

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;
    // Every grab of one key: each root window, each key code carrying the
    // keysym, and each state of Caps Lock and Num Lock (X matches the lock
    // bits too, so without these the key would stop working with Num Lock on).
    bool grab(const Grab& g, bool take);
    uint16_t findNumLockMask() const;

    xcb_connection_t* m_connection;
    xcb_key_symbols_t* m_symbols;
    QList<uint32_t> m_roots;
    uint16_t m_numLockMask;
    QHash<int, Grab> m_grabs;
    // Presses are handed on from the event loop, not from inside the native
    // event filter, so an action may open dialogs and nested loops safely.
    QObject m_context;
};

} // namespace cloakly
