#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class QTimer;
class QWidget;

namespace cloakly {

// Short notices ("Proxy Changed!") in small frameless windows near the
// bottom-right corner of the screen. Each window scrolls in, stays for its
// time-out and is destroyed; while several are visible they cascade, stacked
// upwards and then in further columns to the left.
//
// Notices can be raised by remote clients, so the number of windows is
// bounded: a text already on screen only restarts that window's time-out, and
// once a screenful is open the oldest window makes room for the new one.
class PopUpNotifier : public QObject {
    Q_OBJECT

public:
    static constexpr int Width = 148;
    static constexpr int Height = 121;
    static constexpr int DefaultTimeoutMs = 2000;

    explicit PopUpNotifier(QObject* parent = nullptr);
    // Pop-ups still showing go with the notifier.
    ~PopUpNotifier() override;

    void ShowPopup(const QString& text);
    // timeoutMs applies to this message only; 0 or less means the default for
    // a new window, and keeps the window's own time-out when the text is
    // already on screen.
    void ShowPopup(const QString& text, int timeoutMs);

    // Pop-ups currently open.
    int popUpCount() const { return int(m_popUps.size()); }

private:
    struct PopUp {
        QPointer<QWidget> window;
        QTimer* timer = nullptr; // child of window
        QString text;
        int place = 0; // cascade position
    };

    QWidget* createWindow(const QString& text);
    int capacity() const;
    int freePlace() const;
    void forget(const QWidget* window);

    // Open pop-ups, oldest first; at most capacity() of them.
    QList<PopUp> m_popUps;
};

} // namespace cloakly
