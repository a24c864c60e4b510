#include "core/ui/HotKeyEdit.h"

#include "core/HotKeyCode.h"

#include <QKeyEvent>

namespace cloakly {

namespace {

int modifierOfKey(int key)
{
    switch (key) {
    case Qt::Key_Shift:
        return HotKeyCode::Shift;
    case Qt::Key_Control:
        return HotKeyCode::Ctrl;
    case Qt::Key_Alt:
        return HotKeyCode::Alt;
    default:
        return 0;
    }
}

} // namespace

HotKeyEdit::HotKeyEdit(QWidget* parent)
    : QLineEdit(parent)
{
    setPlaceholderText(QStringLiteral("None"));
    // Keys go to the combination, never to the input method or the text.
    setAttribute(Qt::WA_InputMethodEnabled, false);
    setReadOnly(true);
}

void HotKeyEdit::setCode(int code)
{
    m_code = code;
    showCode();
}

void HotKeyEdit::showCode()
{
    setText(HotKeyCode::text(m_code));
}

void HotKeyEdit::userSets(int code)
{
    m_building = false;
    setCode(code);
    Q_EMIT changed(code);
}

void HotKeyEdit::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    const int modifiers = HotKeyCode::fromModifiers(event->modifiers());
    if ((key == Qt::Key_Tab || key == Qt::Key_Backtab)
        && !(modifiers & (HotKeyCode::Ctrl | HotKeyCode::Alt))) {
        QLineEdit::keyPressEvent(event); // moves the focus on
        return;
    }
    if ((key == Qt::Key_Backspace || key == Qt::Key_Delete) && modifiers == 0) {
        userSets(HotKeyCode::None);
        return;
    }
    if (key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt || key == Qt::Key_Meta
        || key == Qt::Key_AltGr || key == Qt::Key_unknown) {
        // Show the modifiers held so far while the user builds the combination;
        // whether the key's own modifier is among the event's differs by platform.
        const int held = modifiers | modifierOfKey(key);
        m_building = held != 0;
        setText(HotKeyCode::text(m_building ? held : m_code));
        return;
    }
    int code = HotKeyCode::fromKeyCombination(event->keyCombination());
    if (code == HotKeyCode::None) {
        m_building = false;
        showCode();
        return;
    }
    // A system-wide grab of a key that types (a letter, Shift+letter) would
    // take that key away from every other program: such keys need Ctrl or
    // Alt, and Alt is added when neither is held.
    if (!(code & (HotKeyCode::Ctrl | HotKeyCode::Alt)))
        code |= HotKeyCode::Alt;
    userSets(code);
}

void HotKeyEdit::keyReleaseEvent(QKeyEvent* event)
{
    if (!m_building)
        return;
    // The released key may still be among the event's modifiers.
    const int held = HotKeyCode::fromModifiers(event->modifiers()) & ~modifierOfKey(event->key());
    m_building = held != 0;
    setText(HotKeyCode::text(m_building ? held : m_code));
}

void HotKeyEdit::focusOutEvent(QFocusEvent* event)
{
    m_building = false;
    showCode();
    QLineEdit::focusOutEvent(event);
}

void HotKeyEdit::contextMenuEvent(QContextMenuEvent* event)
{
    // Copying or pasting text means nothing for a captured combination.
    event->ignore();
}

} // namespace cloakly
