#pragma once

#include <QWidget>

#include <memory>

class QLineEdit;
class QPushButton;
class QTreeView;

namespace cloakly {

class EchoProber;
class NameResolver;
class TraceRoute;
class UserPrompts;

// The trace route page of the tools window: the routers between this machine
// and a host, hop by hop, with their answer times and host names.
class TraceRoutePage : public QWidget {
    Q_OBJECT
public:
    // Echoes through platform/IcmpEcho, lookups through the system's resolver.
    explicit TraceRoutePage(UserPrompts& prompts, QWidget* parent = nullptr);
    // Tests script the echoes and the lookups.
    TraceRoutePage(UserPrompts& prompts, EchoProber& prober, NameResolver& resolver, QWidget* parent = nullptr);
    ~TraceRoutePage() override;

    QLineEdit* HostEdit = nullptr;
    QPushButton* btnStart = nullptr;
    QPushButton* btnTraceRouteClose = nullptr;  // the window connects it
    QTreeView* TraceList = nullptr;

    void btnStartClick();
    // The window is going: every probe and lookup is dropped at once.
    void FormDestroy();
    TraceRoute& trace() { return *m_trace; }

private:
    void build();

    UserPrompts& m_prompts;
    std::unique_ptr<EchoProber> m_ownProber;
    std::unique_ptr<NameResolver> m_ownResolver;
    // Declared last: it goes first, while the prober and resolver it uses remain.
    std::unique_ptr<TraceRoute> m_trace;
};

} // namespace cloakly
