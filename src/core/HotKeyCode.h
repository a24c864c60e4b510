#pragma once

#include <QString>
#include <Qt>

namespace cloakly {

// A shortcut as the settings store it: a virtual key code in the low byte
// (the Windows-style numbering, so a stored value names the same key on every
// system: 'A'..'Z' = 0x41.., '0'..'9' = 0x30.., F1 = 0x70..) and modifier bits
// above it. 0 means no key.
class HotKeyCode {
public:
    static constexpr int None = 0;
    static constexpr int Shift = 0x2000;
    static constexpr int Ctrl = 0x4000;
    static constexpr int Alt = 0x8000;
    static constexpr int ModifierMask = Shift | Ctrl | Alt;
    static constexpr int KeyMask = 0xFF;

    static int keyOf(int code) { return code & KeyMask; }
    static int modifiersOf(int code) { return code & ModifierMask; }

    // A known key with nothing but the three modifier bits around it.
    static bool isValid(int code);

    // The code of a pressed combination. 0 for a modifier key on its own, for
    // Meta (the format has no bit for it) and for keys without a code.
    static int fromKeyCombination(QKeyCombination combination);
    // The combination a valid code stands for; Qt::Key_unknown otherwise.
    static QKeyCombination toKeyCombination(int code);
    // Only the three modifiers the format keeps.
    static int fromModifiers(Qt::KeyboardModifiers modifiers);

    // Modifier names and the key name joined by plus signs ("Ctrl+Alt+P").
    // Empty for 0; modifiers without a key (a combination still being pressed)
    // end with the plus sign ("Ctrl+Alt+").
    static QString text(int code);
};

} // namespace cloakly
