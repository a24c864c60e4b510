#include "core/HotKeyCode.h"

#include <gtest/gtest.h>

using namespace cloakly;

namespace {

constexpr Qt::KeyboardModifiers None = Qt::NoModifier;
constexpr Qt::KeyboardModifier Shift = Qt::ShiftModifier;
constexpr Qt::KeyboardModifier Ctrl = Qt::ControlModifier;
constexpr Qt::KeyboardModifier Alt = Qt::AltModifier;
constexpr Qt::KeyboardModifier Keypad = Qt::KeypadModifier;

} // namespace

TEST(HotKeyCodeTest, CombinationCodeAndTextAgree)
{
    struct Case {
        QKeyCombination combination;
        int code;
        const char* text;
    };
    const Case cases[] = {
        {Ctrl | Alt | Qt::Key_P, 0xC050, "Ctrl+Alt+P"},
        {Alt | Qt::Key_A, 0x8041, "Alt+A"},
        {Ctrl | Qt::Key_0, 0x4030, "Ctrl+0"},
        {Shift | Qt::Key_F1, 0x2070, "Shift+F1"},
        {QKeyCombination(None, Qt::Key_F24), 0x0087, "F24"},
        {Ctrl | Alt | Shift | Qt::Key_Delete, 0xE02E, "Ctrl+Alt+Shift+Del"},
        {Alt | Qt::Key_PageUp, 0x8021, "Alt+PgUp"},
        {Ctrl | Qt::Key_Space, 0x4020, "Ctrl+Space"},
        {Ctrl | Keypad | Qt::Key_5, 0x4065, "Ctrl+Num 5"},
        {Alt | Keypad | Qt::Key_Plus, 0x806B, "Alt+Num +"},
        {Alt | Qt::Key_Minus, 0x80BD, "Alt+-"},
        {Ctrl | Qt::Key_Semicolon, 0x40BA, "Ctrl+;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(HotKeyCode::fromKeyCombination(c.combination), c.code);
        EXPECT_EQ(HotKeyCode::toKeyCombination(c.code), c.combination);
        EXPECT_EQ(HotKeyCode::text(c.code), QString::fromLatin1(c.text));
        EXPECT_TRUE(HotKeyCode::isValid(c.code));
    }
}

TEST(HotKeyCodeTest, KeysAreNamedByTheKeyNotTheCharacterTyped)
{
    // Qt reports what Shift+1 types; the code must name the key, as the
    // same key pressed without Shift does.
    EXPECT_EQ(HotKeyCode::fromKeyCombination(Ctrl | Shift | Qt::Key_Exclam), 0x6031);
    EXPECT_EQ(HotKeyCode::fromKeyCombination(Alt | Shift | Qt::Key_Colon), 0xA0BA);
    EXPECT_EQ(HotKeyCode::fromKeyCombination(Ctrl | Qt::Key_Enter), 0x400D);
    // Keypad keys without a code of their own are their main-block twins.
    EXPECT_EQ(HotKeyCode::fromKeyCombination(Alt | Keypad | Qt::Key_Home), 0x8024);
}

TEST(HotKeyCodeTest, CombinationsWithoutACodeGiveZero)
{
    const QKeyCombination cases[] = {
        Ctrl | Qt::Key_Control, // a modifier on its own
        Ctrl | Alt | Qt::Key_Alt,
        Qt::MetaModifier | Qt::Key_A, // the format has no Meta bit
        Ctrl | Qt::Key_VolumeUp, // no virtual key code
        QKeyCombination(Qt::Key_unknown),
    };
    for (const QKeyCombination& c : cases) {
        SCOPED_TRACE(c.toCombined());
        EXPECT_EQ(HotKeyCode::fromKeyCombination(c), 0);
    }
}

TEST(HotKeyCodeTest, StoredValuesOutsideTheFormatAreNotValid)
{
    // Codes come back from the settings file and may be anything.
    struct Case {
        int code;
        const char* text;
    };
    const Case cases[] = {
        {0, ""},
        {0xC000, "Ctrl+Alt+"}, // modifiers only
        {0x40FF, "Ctrl+Key 0xFF"}, // a key no table knows
        {0x1041, "A"}, // a bit the format does not use
        {-1, "Ctrl+Alt+Shift+Key 0xFF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_FALSE(HotKeyCode::isValid(c.code));
        EXPECT_EQ(HotKeyCode::toKeyCombination(c.code), QKeyCombination(Qt::Key_unknown));
        EXPECT_EQ(HotKeyCode::text(c.code), QString::fromLatin1(c.text));
    }
}
