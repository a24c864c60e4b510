#pragma once

#include <QDialog>

class QStackedWidget;

namespace cloakly {

class TraceRoutePage;
class UserPrompts;
class WhoIsPage;

// The tools window of the proxy list's "WhoIs Information" and "Trace Route
// Information": one page at a time, opened modally for the selected proxy.
class TfrmWhoIsTraceRoute : public QDialog {
    Q_OBJECT
public:
    TfrmWhoIsTraceRoute(UserPrompts& prompts, QWidget* parent = nullptr);
    ~TfrmWhoIsTraceRoute() override;

    QStackedWidget* Pages = nullptr;
    WhoIsPage* WhoIsSheet = nullptr;
    TraceRoutePage* TraceRouteSheet = nullptr;

    // The entries of the proxy list's menu: domain and address of the selected
    // proxy (empty when none is selected).
    static void miWhoisInfoClick(UserPrompts& prompts, QWidget* owner, const QString& domain);
    static void miTraceRouteClick(UserPrompts& prompts, QWidget* owner, const QString& address);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void FormDestroy();
};

} // namespace cloakly
