#include "proxy_server/ui/TIPEdit.h"

#include <QKeyEvent>

namespace cloakly {

namespace {

constexpr qsizetype kGroupWidth = 3;
constexpr qsizetype kGroups = 4;

} // namespace

TIPEdit::TIPEdit(QWidget* parent)
    : QLineEdit(parent)
{
    // Optional digits, literal dots and a blank fill: the mask itself moves the
    // cursor over the dots for the arrow keys, Delete and Backspace, and keeps
    // the text at 15 characters.
    setInputMask(QStringLiteral("000.000.000.000; "));
    setText(QLatin1String(InitialText));
}

QString TIPEdit::address() const
{
    QString value = displayText();
    value.remove(QLatin1Char(' '));
    return value;
}

void TIPEdit::setAddress(QStringView address)
{
    QString shown;
    qsizetype group = 0;
    for (QStringView part : address.split(u'.')) {
        if (group == kGroups)
            break;
        if (group > 0)
            shown += QLatin1Char('.');
        shown += part.left(kGroupWidth).toString().leftJustified(kGroupWidth, QLatin1Char(' '));
        ++group;
    }
    for (; group < kGroups; ++group)
        shown += group > 0 ? QStringLiteral(".   ") : QStringLiteral("   ");
    setText(shown);
}

void TIPEdit::keyPressEvent(QKeyEvent* event)
{
    const QString before = displayText();
    QLineEdit::keyPressEvent(event);
    const bool erasing = event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete;
    // Only what was typed is corrected: a group half erased is still being edited.
    // Without its mask (a host name typed instead) there are no groups.
    if (!erasing && displayText() != before && !inputMask().isEmpty())
        clampGroups();
}

void TIPEdit::clampGroups()
{
    QString text = displayText();
    bool changed = false;
    for (qsizetype g = 0; g < kGroups; ++g) {
        const qsizetype start = g * (kGroupWidth + 1);
        const QString group = text.mid(start, kGroupWidth).trimmed();
        if (group.isEmpty())
            continue;
        bool isNumber = false;
        const int value = group.toInt(&isNumber);
        // A blank between digits ("1 3") makes it not a number.
        if (isNumber && value < 255)
            continue;
        text.replace(start, kGroupWidth, QStringLiteral("254"));
        changed = true;
    }
    if (!changed)
        return;
    const int cursor = cursorPosition();
    setText(text);
    setCursorPosition(cursor);
}

} // namespace cloakly
