#include "core/ui/PopUpNotifier.h"

#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QPropertyAnimation>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>

namespace cloakly {

namespace {

constexpr int ScrollInMs = 250;

} // namespace

PopUpNotifier::PopUpNotifier(QObject* parent)
    : QObject(parent)
{
}

PopUpNotifier::~PopUpNotifier()
{
    for (const QPointer<QWidget>& window : std::as_const(m_slots))
        delete window.data();
}

int PopUpNotifier::freeSlot() const
{
    for (int i = 0; i < m_slots.size(); ++i) {
        if (!m_slots[i] || !m_slots[i]->isVisible())
            return i;
    }
    return int(m_slots.size());
}

QWidget* PopUpNotifier::createWindow(const QString& text)
{
    auto* window = new QWidget(nullptr,
                               Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint
                                   | Qt::WindowDoesNotAcceptFocus);
    window->setObjectName(QStringLiteral("PopUp"));
    window->setWindowTitle(QStringLiteral("Cloakly Message"));
    window->setAttribute(Qt::WA_DeleteOnClose);
    // A notice must not take the keyboard from what the user is typing into.
    window->setAttribute(Qt::WA_ShowWithoutActivating);
    window->setFixedSize(Width, Height);

    // The content is a child frame so it can scroll in inside the window
    // without passing over the pop-ups cascaded below it.
    auto* content = new QFrame(window);
    content->setObjectName(QStringLiteral("PopUpContent"));
    content->setFrameShape(QFrame::Box);
    content->setAutoFillBackground(true);
    content->setGeometry(0, 0, Width, Height);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);

    auto* title = new QLabel(QStringLiteral("Cloakly Message"), content);
    title->setObjectName(QStringLiteral("PopUpTitle"));
    title->setAlignment(Qt::AlignCenter);
    title->setAutoFillBackground(true);
    title->setBackgroundRole(QPalette::Highlight);
    title->setForegroundRole(QPalette::HighlightedText);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    title->setContentsMargins(0, 3, 0, 3);
    layout->addWidget(title);

    auto* message = new QLabel(text, content);
    message->setObjectName(QStringLiteral("PopUpText"));
    message->setAlignment(Qt::AlignCenter);
    message->setWordWrap(true);
    message->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(message, 1);
    return window;
}

void PopUpNotifier::ShowPopup(const QString& text)
{
    ShowPopup(text, DefaultTimeoutMs);
}

void PopUpNotifier::ShowPopup(const QString& text, int timeoutMs)
{
    QWidget* window = createWindow(text);
    const int slot = freeSlot();
    if (slot < m_slots.size())
        m_slots[slot] = window;
    else
        m_slots.append(window);

    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // Fill a column upwards from the corner, then the next one to the left;
        // once the screen is full, start over at the corner.
        const int rows = std::max(1, area.height() / Height);
        const int columns = std::max(1, area.width() / Width);
        const int place = slot % (rows * columns);
        const int column = place / rows;
        const int row = place % rows;
        window->move(area.x() + area.width() - Width * (column + 1),
                     area.y() + area.height() - Height * (row + 1));
    }

    auto* content
        = window->findChild<QFrame*>(QStringLiteral("PopUpContent"), Qt::FindDirectChildrenOnly);
    auto* scroll = new QPropertyAnimation(content, "pos", window);
    scroll->setDuration(ScrollInMs);
    scroll->setStartValue(QPoint(0, Height));
    scroll->setEndValue(QPoint(0, 0));
    content->move(0, Height);
    window->show();
    scroll->start(QAbstractAnimation::DeleteWhenStopped);

    QTimer::singleShot(timeoutMs > 0 ? timeoutMs : DefaultTimeoutMs, window, &QWidget::close);
}

} // namespace cloakly
