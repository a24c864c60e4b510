/*
 * Converts between Qt key combinations and integer hot key codes that pack a virtual key number
 * with Shift, Ctrl and Alt bits, and renders codes as text such as "Ctrl+Alt+F5". Letters, digits,
 * keypad digits and function keys are mapped arithmetically. Every other key goes through
 * NamedKeys: its named entries give the text and the reverse mapping, and its unnamed aliases only
 * map extra Qt keys onto existing codes. toKeyCombination first checks isValid, so it only
 * converts back codes whose key has a name.
 */
#include "core/HotKeyCode.h"

namespace cloakly {

namespace {

// Keys outside the letter, digit and function-key ranges. The first entry for
// a virtual key is the one a code converts back to.
struct NamedKey {
    int vk;
    Qt::Key key;
    // Set for keypad keys, which Qt reports together with the keypad modifier.
    bool keypad;
    const char* name; // nullptr: an alias that only maps a Qt key to the code
};

// Keypad digits take the 10 codes starting at VkNumpad0, and F1..F24 take the 24 codes starting at
// VkF1.
constexpr int VkNumpad0 = 0x60;
constexpr int VkF1 = 0x70;
constexpr int FunctionKeys = 24;

constexpr NamedKey NamedKeys[] = {
    {0x08, Qt::Key_Backspace, false, "Backspace"},
    {0x09, Qt::Key_Tab, false, "Tab"},
    {0x0D, Qt::Key_Return, false, "Enter"},
    {0x13, Qt::Key_Pause, false, "Pause"},
    {0x14, Qt::Key_CapsLock, false, "Caps Lock"},
    {0x1B, Qt::Key_Escape, false, "Esc"},
    {0x20, Qt::Key_Space, false, "Space"},
    {0x21, Qt::Key_PageUp, false, "PgUp"},
    {0x22, Qt::Key_PageDown, false, "PgDn"},
    {0x23, Qt::Key_End, false, "End"},
    {0x24, Qt::Key_Home, false, "Home"},
    {0x25, Qt::Key_Left, false, "Left"},
    {0x26, Qt::Key_Up, false, "Up"},
    {0x27, Qt::Key_Right, false, "Right"},
    {0x28, Qt::Key_Down, false, "Down"},
    {0x2C, Qt::Key_Print, false, "Print Screen"},
    {0x2D, Qt::Key_Insert, false, "Ins"},
    {0x2E, Qt::Key_Delete, false, "Del"},
    {0x2F, Qt::Key_Help, false, "Help"},
    {0x5D, Qt::Key_Menu, false, "Menu"},
    {0x6A, Qt::Key_Asterisk, true, "Num *"},
    {0x6B, Qt::Key_Plus, true, "Num +"},
    {0x6D, Qt::Key_Minus, true, "Num -"},
    {0x6E, Qt::Key_Period, true, "Num ."},
    {0x6F, Qt::Key_Slash, true, "Num /"},
    {0x90, Qt::Key_NumLock, false, "Num Lock"},
    {0x91, Qt::Key_ScrollLock, false, "Scroll Lock"},
    {0xBA, Qt::Key_Semicolon, false, ";"},
    {0xBB, Qt::Key_Equal, false, "="},
    {0xBC, Qt::Key_Comma, false, ","},
    {0xBD, Qt::Key_Minus, false, "-"},
    {0xBE, Qt::Key_Period, false, "."},
    {0xBF, Qt::Key_Slash, false, "/"},
    {0xC0, Qt::Key_QuoteLeft, false, "`"},
    {0xDB, Qt::Key_BracketLeft, false, "["},
    {0xDC, Qt::Key_Backslash, false, "\\"},
    {0xDD, Qt::Key_BracketRight, false, "]"},
    {0xDE, Qt::Key_Apostrophe, false, "'"},
    // Qt names the character a key types, so Shift+1 arrives as '!'. Virtual
    // keys name the key itself: map the shifted characters of the US layout
    // back to their keys, as the virtual key numbering assumes.
    {0x0D, Qt::Key_Enter, false, nullptr},
    {0x09, Qt::Key_Backtab, false, nullptr},
    {0x31, Qt::Key_Exclam, false, nullptr},
    {0x32, Qt::Key_At, false, nullptr},
    {0x33, Qt::Key_NumberSign, false, nullptr},
    {0x34, Qt::Key_Dollar, false, nullptr},
    {0x35, Qt::Key_Percent, false, nullptr},
    {0x36, Qt::Key_AsciiCircum, false, nullptr},
    {0x37, Qt::Key_Ampersand, false, nullptr},
    {0x38, Qt::Key_Asterisk, false, nullptr},
    {0x39, Qt::Key_ParenLeft, false, nullptr},
    {0x30, Qt::Key_ParenRight, false, nullptr},
    {0xBA, Qt::Key_Colon, false, nullptr},
    {0xBB, Qt::Key_Plus, false, nullptr},
    {0xBC, Qt::Key_Less, false, nullptr},
    {0xBD, Qt::Key_Underscore, false, nullptr},
    {0xBE, Qt::Key_Greater, false, nullptr},
    {0xBF, Qt::Key_Question, false, nullptr},
    {0xC0, Qt::Key_AsciiTilde, false, nullptr},
    {0xDB, Qt::Key_BraceLeft, false, nullptr},
    {0xDC, Qt::Key_Bar, false, nullptr},
    {0xDD, Qt::Key_BraceRight, false, nullptr},
    {0xDE, Qt::Key_QuoteDbl, false, nullptr},
};

const NamedKey* namedKeyOf(int vk)
{
    for (const NamedKey& k : NamedKeys) {
        // Skips aliases, so the first named entry for a code is the one used both for text and by
        // toKeyCombination.
        if (k.vk == vk && k.name)
            return &k;
    }
    return nullptr;
}

int vkOf(int key, bool keypad)
{
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return key; // same numbering
    // A keypad 5 becomes VkNumpad0 + 5 (0x65), while a main-block 5 keeps its own code.
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return keypad ? VkNumpad0 + (key - Qt::Key_0) : key;
    if (key >= Qt::Key_F1 && key < Qt::Key_F1 + FunctionKeys)
        return VkF1 + (key - Qt::Key_F1);
    // Keypad keys without a keypad code of their own (arrows, Home, ...) are
    // the same keys as their main-block twins.
    if (keypad) {
        // With the keypad modifier, Qt::Key_Minus gives the keypad entry 0x6D rather than the
        // main-block 0xBD. A keypad Home finds no keypad entry and falls through to the main-block
        // 0x24.
        for (const NamedKey& k : NamedKeys) {
            if (k.keypad && k.key == key)
                return k.vk;
        }
    }
    // Without the keypad modifier, the first non-keypad match wins. For example, Qt::Key_Exclam
    // gives the alias code 0x31, so Shift+'!' is stored as Shift plus the 1 key, and text() shows
    // "Shift+1".
    for (const NamedKey& k : NamedKeys) {
        if (!k.keypad && k.key == key)
            return k.vk;
    }
    // 0 marks a key with no code, and fromKeyCombination turns it into None.
    return 0;
}

QString keyName(int vk)
{
    // The ranges are tested in order and do not overlap. For example, 0x65 gives "Num 5", VkF1 +
    // 11 gives "F12", and a code outside all of them needs a named table entry.
    if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9'))
        return QString(QChar(vk));
    if (vk >= VkNumpad0 && vk <= VkNumpad0 + 9)
        return QStringLiteral("Num ") + QChar('0' + vk - VkNumpad0);
    if (vk >= VkF1 && vk < VkF1 + FunctionKeys)
        return QStringLiteral("F") + QString::number(vk - VkF1 + 1);
    if (const NamedKey* k = namedKeyOf(vk))
        return QString::fromLatin1(k->name);
    return QString();
}

} // namespace

bool HotKeyCode::isValid(int code)
{
    // Rejects zero and negative codes, any bit outside KeyMask and ModifierMask, and any key that
    // keyName cannot name.
    return code > 0 && (code & ~(KeyMask | ModifierMask)) == 0 && !keyName(keyOf(code)).isEmpty();
}

int HotKeyCode::fromModifiers(Qt::KeyboardModifiers modifiers)
{
    int bits = 0;
    if (modifiers & Qt::ShiftModifier)
        bits |= Shift;
    if (modifiers & Qt::ControlModifier)
        bits |= Ctrl;
    if (modifiers & Qt::AltModifier)
        bits |= Alt;
    return bits;
}

int HotKeyCode::fromKeyCombination(QKeyCombination combination)
{
    const Qt::KeyboardModifiers modifiers = combination.keyboardModifiers();
    // Combinations with Meta are refused, since a code has no bit for that modifier.
    if (modifiers & Qt::MetaModifier)
        return None;
    const int vk = vkOf(combination.key(), modifiers & Qt::KeypadModifier);
    return vk ? vk | fromModifiers(modifiers) : None;
}

QKeyCombination HotKeyCode::toKeyCombination(int code)
{
    if (!isValid(code))
        return QKeyCombination();
    Qt::KeyboardModifiers modifiers;
    if (code & Shift)
        modifiers |= Qt::ShiftModifier;
    if (code & Ctrl)
        modifiers |= Qt::ControlModifier;
    if (code & Alt)
        modifiers |= Qt::AltModifier;

    const int vk = keyOf(code);
    if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9'))
        return QKeyCombination(modifiers, Qt::Key(vk));
    if (vk >= VkNumpad0 && vk <= VkNumpad0 + 9)
        return QKeyCombination(modifiers | Qt::KeypadModifier, Qt::Key(Qt::Key_0 + vk - VkNumpad0));
    if (vk >= VkF1 && vk < VkF1 + FunctionKeys)
        return QKeyCombination(modifiers, Qt::Key(Qt::Key_F1 + vk - VkF1));
    // k is non-null here: isValid already required a name, and outside the arithmetic ranges a
    // name exists only through namedKeyOf.
    const NamedKey* k = namedKeyOf(vk);
    // Keypad entries get the keypad modifier back, so code 0x6B returns as the keypad
    // Qt::Key_Plus, not the main-block plus.
    return QKeyCombination(k->keypad ? modifiers | Qt::KeypadModifier : modifiers, k->key);
}

QString HotKeyCode::text(int code)
{
    if (code == None)
        return QString();
    QString s;
    // The prefixes always appear in the order Ctrl, Alt, Shift, whichever bits are set.
    if (code & Ctrl)
        s += QStringLiteral("Ctrl+");
    if (code & Alt)
        s += QStringLiteral("Alt+");
    if (code & Shift)
        s += QStringLiteral("Shift+");
    const int vk = keyOf(code);
    // A code with modifiers but no key shows only its prefixes, e.g. "Ctrl+".
    if (vk == 0)
        return s;
    // For example, an unknown key 0x5 with no modifiers shows as "Key 0x05".
    const QString name = keyName(vk);
    // A stored code may name a key this table does not know; still say which.
    if (name.isEmpty())
        return s + QStringLiteral("Key 0x")
            + QString::number(vk, 16).toUpper().rightJustified(2, QChar('0'));
    return s + name;
}

} // namespace cloakly
