#pragma once

#include "browser/ui/BrowserRows.h"

#include <QObject>

#include <functional>

class QLabel;
class QPushButton;
class QWidget;

namespace cloakly {

// The widgets of the setup page "DetectBrowserSheet": what was detected, the
// detection and configuration buttons, and the labels that open the help on
// configuring a browser by hand.
class BrowserSetupPage : public QObject {
    Q_OBJECT
public:
    BrowserSetupPage(QWidget* page, QObject* parent = nullptr);

    BrowserRows rows;
    QPushButton* btnCheckBrowser = nullptr;
    QPushButton* btnEnableBrowserProxy = nullptr;
    QPushButton* btnDisableBrowserProxy = nullptr;

    // Exactly one of the pair shows pressed.
    void setEnablePressed(bool pressed);
    void setConfigButtonsEnabled(bool enabled);

    // A help label was clicked: the topic it opens.
    std::function<void(int topic)> onHelpTopic;

    // The help labels, caption and topic, in the order shown.
    struct HelpLabel {
        const char* name;
        const char* caption;
        int topic;
    };
    static const HelpLabel kHelpLabels[10];
};

} // namespace cloakly
