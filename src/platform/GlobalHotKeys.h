#pragma once

#include <functional>
#include <memory>

namespace cloakly {

// System-wide hot keys. A key is named by its shortcut code: a Windows-style
// virtual key code in the low byte, Shift 0x2000, Ctrl 0x4000, Alt 0x8000.
class GlobalHotKeys {
public:
    virtual ~GlobalHotKeys() = default;

    // X11 key grabs on the xcb platform; elsewhere (offscreen, vnc, wayland)
    // the in-process registry, so the program behaves the same minus the
    // system-wide reach.
    static std::unique_ptr<GlobalHotKeys> create();

    // Takes the key. False when the code names no key or someone else holds
    // it. Registering a key this object already holds succeeds and counts:
    // two owners of one shortcut each register it, and it stays taken until
    // both have unregistered it.
    virtual bool registerKey(int code) = 0;
    virtual void unregisterKey(int code) = 0;

    // A held key was pressed: called once per press, however often it was
    // registered.
    std::function<void(int code)> onPressed;
};

} // namespace cloakly
