#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class QWidget;

namespace cloakly {

// Short notices ("Proxy Changed!") in small frameless windows near the
// bottom-right corner of the screen. Each window scrolls in, stays for its
// time-out and is destroyed; while several are visible they cascade, stacked
// upwards and then in further columns to the left.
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
    // timeoutMs applies to this message only; 0 or less means the default.
    void ShowPopup(const QString& text, int timeoutMs);

private:
    QWidget* createWindow(const QString& text);
    int freeSlot() const;

    // Index = cascade position; an entry is free once its window is hidden.
    QList<QPointer<QWidget>> m_slots;
};

} // namespace cloakly
