#pragma once

#include "browser/ui/BrowserRows.h"

#include <QDialog>
#include <QTimer>

#include <functional>

class QPushButton;

namespace cloakly {

// "Browser Detection": runs a detection shortly after it first shows, with its
// labels mirroring the setup page's; "Abort" stops the search, "Close" is
// available once the detection has ended.
class TfrmDetectBrowser : public QDialog {
    Q_OBJECT
public:
    explicit TfrmDetectBrowser(QWidget* parent = nullptr);

    BrowserRows rows;
    QPushButton* btnAbort = nullptr;
    QPushButton* btnClose = nullptr;

    // The detection to run (it returns when done) and the search's stop.
    std::function<void()> runDetection;
    std::function<void()> abortSearch;

    // The close box stops a search in progress first.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void detectionTimer();

    QTimer m_timer;
    bool m_activated = false;
};

} // namespace cloakly
