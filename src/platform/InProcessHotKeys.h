#pragma once

#include "platform/GlobalHotKeys.h"

#include <QHash>

namespace cloakly {

// Hot keys without a system to grab them from: one registry per process in
// which every instance plays the part of a program, so a key held by one
// instance cannot be registered by another, as on a real desktop.
class InProcessHotKeys : public GlobalHotKeys {
public:
    InProcessHotKeys() = default;
    ~InProcessHotKeys() override;
    InProcessHotKeys(const InProcessHotKeys&) = delete;
    InProcessHotKeys& operator=(const InProcessHotKeys&) = delete;

    bool registerKey(int code) override;
    void unregisterKey(int code) override;

    // The user pressed the key: its holder's onPressed runs. False when no
    // instance holds the key (the press goes to whatever has the focus).
    static bool simulatePress(int code);

private:
    QHash<int, int> m_counts; // code -> times registered by this instance
};

} // namespace cloakly
