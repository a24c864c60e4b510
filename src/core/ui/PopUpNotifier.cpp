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
#include <utility>
#include <vector>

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
    // Taken out first: each deletion reports back through forget().
    const QList<PopUp> open = std::exchange(m_popUps, {});
    for (const PopUp& popUp : open)
        delete popUp.window.data();
}

int PopUpNotifier::capacity() const
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return 1;
    const QRect area = screen->availableGeometry();
    return std::max(1, area.height() / Height) * std::max(1, area.width() / Width);
}

int PopUpNotifier::freePlace() const
{
    // With n pop-ups open one of the places 0..n is free.
    std::vector<bool> taken(m_popUps.size() + 1);
    for (const PopUp& popUp : m_popUps) {
        if (popUp.place < int(taken.size()))
            taken[popUp.place] = true;
    }
    return int(std::find(taken.begin(), taken.end(), false) - taken.begin());
}

void PopUpNotifier::forget(const QWidget* window)
{
    m_popUps.removeIf(
        [window](const PopUp& popUp) { return popUp.window.isNull() || popUp.window == window; });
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
    // Shown as written: a notice must never be read as markup.
    message->setTextFormat(Qt::PlainText);
    message->setWordWrap(true);
    message->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(message, 1);
    return window;
}

void PopUpNotifier::ShowPopup(const QString& text)
{
    ShowPopup(text, 0);
}

void PopUpNotifier::ShowPopup(const QString& text, int timeoutMs)
{
    // A window closed from outside is on its way out; it neither counts nor
    // takes a repeated text.
    for (const PopUp& popUp : std::as_const(m_popUps)) {
        if (popUp.window && popUp.window->isHidden())
            popUp.window->deleteLater();
    }
    m_popUps.removeIf([](const PopUp& popUp) { return !popUp.window || popUp.window->isHidden(); });

    // The same notice again only keeps its window up longer, and counts as
    // the newest so it is the last to make room.
    for (qsizetype i = 0; i < m_popUps.size(); ++i) {
        if (m_popUps[i].text != text)
            continue;
        if (timeoutMs > 0)
            m_popUps[i].timer->setInterval(timeoutMs);
        m_popUps[i].timer->start();
        m_popUps.move(i, m_popUps.size() - 1);
        return;
    }

    // A screenful at most: the oldest window gives its place to the new one.
    // Deleted at once rather than later, so a burst handled within one turn
    // of the event loop cannot pile up windows either.
    const int limit = capacity();
    while (m_popUps.size() >= limit)
        delete m_popUps.takeFirst().window.data();

    QWidget* window = createWindow(text);
    const int place = freePlace();

    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // Fill a column upwards from the corner, then the next one to the left.
        const int rows = std::max(1, area.height() / Height);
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

    auto* timer = new QTimer(window);
    timer->setSingleShot(true);
    timer->setInterval(timeoutMs > 0 ? timeoutMs : DefaultTimeoutMs);
    connect(timer, &QTimer::timeout, this, [this, window] {
        forget(window);
        window->close();
    });
    connect(window, &QObject::destroyed, this, [this, window] { forget(window); });
    m_popUps.append({window, timer, text, place});

    window->show();
    scroll->start(QAbstractAnimation::DeleteWhenStopped);
    timer->start();
}

} // namespace cloakly
