#pragma once

#include <QString>

#include <functional>

namespace cloakly {

// The proxy page's progress panel as the list commands use it while a name
// lookup runs: a text, an hourglass, the buttons under the list disabled, and
// a Cancel button that cancels the lookup.
class BusyDisplay {
public:
    virtual ~BusyDisplay() = default;
    // False while the panel is taken (an analysis runs): a command that needs
    // it does not start.
    virtual bool available() const = 0;
    virtual bool showBusy(const QString& text, std::function<void()> onCancel) = 0;
    virtual void hideBusy() = 0;
};

} // namespace cloakly
