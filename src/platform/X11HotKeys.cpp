/*
 * Turns key codes into passive X key grabs and reports presses of them. The low byte of a code
 * names a key, which keysymOf maps to a keysym and keycodesOf maps to keyboard key codes; bits
 * 0x2000, 0x4000 and 0x8000 add Shift, Control and Mod1. registerKey grabs the combination on
 * every root and stores it in m_grabs with a use count. nativeEventFilter matches incoming presses
 * against m_grabs, and unregisterKey or the destructor releases the grabs. The Num Lock modifier
 * bit is found once, at construction, and used for every grab.
 */
#include "platform/X11HotKeys.h"

#include <QCoreApplication>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <cstdlib>

namespace cloakly {

namespace {

constexpr int ShiftBit = 0x2000;
constexpr int CtrlBit = 0x4000;
constexpr int AltBit = 0x8000;
constexpr uint16_t GrabbedModifiers = XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1;
constexpr xcb_keysym_t NumLockKeysym = 0xff7f;

// Virtual key codes outside the letter, digit and function-key ranges and the
// X keysyms of the same keys.
struct KeysymOf {
    uint8_t vk;
    xcb_keysym_t keysym;
};

constexpr KeysymOf Keysyms[] = {
    {0x08, 0xff08}, // BackSpace
    {0x09, 0xff09}, // Tab
    {0x0D, 0xff0d}, // Return
    {0x13, 0xff13}, // Pause
    {0x14, 0xffe5}, // Caps_Lock
    {0x1B, 0xff1b}, // Escape
    {0x20, 0x0020}, // space
    {0x21, 0xff55}, // Prior
    {0x22, 0xff56}, // Next
    {0x23, 0xff57}, // End
    {0x24, 0xff50}, // Home
    {0x25, 0xff51}, // Left
    {0x26, 0xff52}, // Up
    {0x27, 0xff53}, // Right
    {0x28, 0xff54}, // Down
    {0x2C, 0xff61}, // Print
    {0x2D, 0xff63}, // Insert
    {0x2E, 0xffff}, // Delete
    {0x2F, 0xff6a}, // Help
    {0x5D, 0xff67}, // Menu
    {0x6A, 0xffaa}, // KP_Multiply
    {0x6B, 0xffab}, // KP_Add
    {0x6D, 0xffad}, // KP_Subtract
    {0x6E, 0xffae}, // KP_Decimal
    {0x6F, 0xffaf}, // KP_Divide
    {0x90, 0xff7f}, // Num_Lock
    {0x91, 0xff14}, // Scroll_Lock
    {0xBA, 0x003b}, // semicolon
    {0xBB, 0x003d}, // equal
    {0xBC, 0x002c}, // comma
    {0xBD, 0x002d}, // minus
    {0xBE, 0x002e}, // period
    {0xBF, 0x002f}, // slash
    {0xC0, 0x0060}, // grave
    {0xDB, 0x005b}, // bracketleft
    {0xDC, 0x005c}, // backslash
    {0xDD, 0x005d}, // bracketright
    {0xDE, 0x0027}, // apostrophe
};

xcb_keysym_t keysymOf(int vk)
{
    if (vk >= 'A' && vk <= 'Z')
        return xcb_keysym_t('a' + vk - 'A'); // keyboards map letters at the lower-case level
    if (vk >= '0' && vk <= '9')
        return xcb_keysym_t(vk);
    if (vk >= 0x60 && vk <= 0x69)
        return 0xffb0 + xcb_keysym_t(vk - 0x60); // KP_0..KP_9
    if (vk >= 0x70 && vk <= 0x87)
        return 0xffbe + xcb_keysym_t(vk - 0x70); // F1..F24
    for (const KeysymOf& k : Keysyms) {
        if (k.vk == vk)
            return k.keysym;
    }
    return 0;
}

QList<uint8_t> keycodesOf(xcb_key_symbols_t* symbols, xcb_keysym_t keysym)
{
    QList<uint8_t> result;
    xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, keysym);
    if (!codes)
        return result;
    // The returned list ends at XCB_NO_SYMBOL; a keysym found on several keys or levels may repeat
    // a code, which is kept only once here.
    for (xcb_keycode_t* c = codes; *c != XCB_NO_SYMBOL; ++c) {
        if (!result.contains(*c))
            result.append(*c);
    }
    std::free(codes);
    return result;
}

} // namespace

X11HotKeys::X11HotKeys(xcb_connection_t* connection)
    : m_connection(connection)
    , m_symbols(xcb_key_symbols_alloc(connection))
{
    for (auto it = xcb_setup_roots_iterator(xcb_get_setup(connection)); it.rem;
         xcb_screen_next(&it))
        m_roots.append(it.data->root);
    m_numLockMask = findNumLockMask();
    QCoreApplication::instance()->installNativeEventFilter(this);
}

X11HotKeys::~X11HotKeys()
{
    if (QCoreApplication* app = QCoreApplication::instance())
        app->removeNativeEventFilter(this);
    for (const Grab& g : std::as_const(m_grabs))
        grab(g, false);
    xcb_flush(m_connection);
    xcb_key_symbols_free(m_symbols);
}

uint16_t X11HotKeys::findNumLockMask() const
{
    const QList<uint8_t> numLock = keycodesOf(m_symbols, NumLockKeysym);
    uint16_t mask = 0;
    xcb_get_modifier_mapping_reply_t* reply = xcb_get_modifier_mapping_reply(
        m_connection, xcb_get_modifier_mapping(m_connection), nullptr);
    if (reply) {
        const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(reply);
        const int perModifier = reply->keycodes_per_modifier;
        // The modifier map holds 8 rows (Shift, Lock, Control, Mod1 to Mod5) of
        // keycodes_per_modifier codes each. The first row that holds a Num Lock key gives the
        // mask, so Num Lock in row 4 gives 1 << 4, which is Mod2.
        for (int mod = 0; mod < 8 && !mask; ++mod) {
            for (int i = 0; i < perModifier; ++i) {
                const xcb_keycode_t c = codes[mod * perModifier + i];
                if (c != XCB_NO_SYMBOL && numLock.contains(c)) {
                    mask = uint16_t(1u << mod);
                    break;
                }
            }
        }
        std::free(reply);
    }
    return mask ? mask : uint16_t(XCB_MOD_MASK_2); // where nearly every layout puts it
}

bool X11HotKeys::grab(const Grab& g, bool take)
{
    // Each combination is grabbed four times: with neither lock, with Caps Lock, with Num Lock and
    // with both; for one root and two key codes that makes 8 requests.
    const uint16_t locks[]
        = {0, XCB_MOD_MASK_LOCK, m_numLockMask, uint16_t(XCB_MOD_MASK_LOCK | m_numLockMask)};
    QList<xcb_void_cookie_t> cookies;
    for (uint32_t root : std::as_const(m_roots)) {
        for (uint8_t keycode : g.keycodes) {
            for (uint16_t lock : locks) {
                const uint16_t mods = g.modifiers | lock;
                if (take)
                    cookies.append(xcb_grab_key_checked(m_connection, 1, root, mods, keycode,
                                                        XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
                else
                    xcb_ungrab_key(m_connection, keycode, root, mods);
            }
        }
    }
    bool ok = true;
    // Errors are collected only after every grab request has been queued, and any single failure
    // makes the whole grab fail.
    for (const xcb_void_cookie_t& cookie : std::as_const(cookies)) {
        if (xcb_generic_error_t* error = xcb_request_check(m_connection, cookie)) {
            ok = false; // BadAccess: another client holds the combination
            std::free(error);
        }
    }
    return ok;
}

bool X11HotKeys::registerKey(int code)
{
    // Rejects a code with no key in its low byte, or with bits other than the key and the three
    // modifier bits. For example, 0x6041 is Control+Shift with key 0x41, which keysymOf turns into
    // the keysym of 'a'.
    if ((code & 0xFF) == 0 || (code & ~0xE0FF) != 0)
        return false;
    auto it = m_grabs.find(code);
    // Registering the same code again only raises its count; unregisterKey releases the grab when
    // the count falls back to zero.
    if (it != m_grabs.end()) {
        ++it->count;
        return true;
    }
    Grab g;
    g.keycodes = keycodesOf(m_symbols, keysymOf(code & 0xFF));
    if (g.keycodes.isEmpty())
        return false; // no such key on this keyboard
    if (code & ShiftBit)
        g.modifiers |= XCB_MOD_MASK_SHIFT;
    if (code & CtrlBit)
        g.modifiers |= XCB_MOD_MASK_CONTROL;
    if (code & AltBit)
        g.modifiers |= XCB_MOD_MASK_1;
    if (!grab(g, true)) {
        // Ungrabbing only releases our own grabs, so the other client keeps its key.
        grab(g, false);
        xcb_flush(m_connection);
        return false;
    }
    g.count = 1;
    m_grabs.insert(code, g);
    return true;
}

void X11HotKeys::unregisterKey(int code)
{
    auto it = m_grabs.find(code);
    if (it == m_grabs.end())
        return;
    if (--it->count > 0)
        return;
    grab(*it, false);
    xcb_flush(m_connection);
    m_grabs.erase(it);
}

bool X11HotKeys::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    auto* event = static_cast<xcb_generic_event_t*>(message);
    // The high bit marks an event sent by another client; masking it off treats those presses like
    // real ones.
    if ((event->response_type & 0x7f) != XCB_KEY_PRESS)
        return false;
    auto* press = reinterpret_cast<xcb_key_press_event_t*>(event);
    // Grabs are placed on the root windows, so a grabbed press is reported with a root as its
    // event window.
    if (!m_roots.contains(press->event))
        return false; // a key typed into one of our own windows
    // Lock bits are dropped before the comparison and the remaining modifiers must match exactly,
    // so a Control grab does not fire on Control+Shift.
    const uint16_t mods = press->state & GrabbedModifiers;
    for (auto it = m_grabs.cbegin(); it != m_grabs.cend(); ++it) {
        if (it->modifiers == mods && it->keycodes.contains(press->detail)) {
            const int code = it.key();
            QMetaObject::invokeMethod(
                &m_context,
                [this, code] {
                    if (onPressed)
                        onPressed(code);
                },
                Qt::QueuedConnection);
            // Returning true consumes the press, so Qt does not deliver it any further.
            return true;
        }
    }
    return false;
}

} // namespace cloakly
