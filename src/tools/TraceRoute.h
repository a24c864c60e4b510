#pragma once

#include "net/NameResolver.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <memory>
#include <vector>

namespace cloakly {

// The echo a trace sends per hop, behind a seam so tests can script it.
class EchoProber {
public:
    struct Outcome {
        bool replied = false;  // an echo reply, a time-exceeded or an unreachable answer
        QString address;       // who answered, dotted
        int roundTripMs = 0;
    };
    using Done = std::function<void(const Outcome&)>;

    virtual ~EchoProber() = default;
    // An echo can be sent at all (some ICMP socket opens).
    virtual bool available() = 0;
    // Sends one echo to a dotted IPv4 address. done runs once, from the event
    // loop, never inside this call, and never once the returned object is
    // destroyed; a done handler releases it with deleteLater.
    virtual std::unique_ptr<QObject> send(const QString& address, int ttl, int timeoutMs, int dataSize, Done done) = 0;
};

// The prober of the program: platform/IcmpEcho, ping socket or raw socket.
class IcmpEchoProber : public EchoProber {
public:
    bool available() override;
    std::unique_ptr<QObject> send(const QString& address, int ttl, int timeoutMs, int dataSize, Done done) override;
};

// One probe: the lookup of the target (Resolve) or one echo with a TTL (Echo).
struct TPingThread {
    enum class Mode { Resolve, Echo };
    std::unique_ptr<QObject> echo;  // the echo in flight; destroying it drops the echo
    NameResolver::LookupId lookup = 0;
    QString host;
    int timeoutMs = 0;
    int dataSize = 0;
    int ttl = 0;
    int hop = 0;
    Mode mode = Mode::Echo;
};

// One reverse lookup of a hop's address.
struct TWSocketThread {
    NameResolver::LookupId lookup = 0;
    int hop = 0;
    QString address;
};

// Lists the routers between this machine and a host: echoes with TTL 1..30,
// all hops of a round at once, up to four rounds for the hops still silent;
// rows after the destination are dropped; then each hop's address is looked
// up. The rows are this model's: "Hop", "IP address", "Time", "Host name",
// "Result" (pending "..1".."..4", "next", "complete" or "time out").
class TraceRoute : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { HopColumn, AddressColumn, TimeColumn, HostNameColumn, ResultColumn, ColumnCount };
    enum class StartResult { Started, EmptyHost, Busy, NoIcmpAccess };

    static constexpr int kHops = 30;
    static constexpr int kRounds = 4;
    static constexpr int kEchoTimeoutMs = 3000;
    static constexpr int kEchoDataSize = 56;
    // A silent name server must not hold the trace for ever.
    static constexpr int kTargetLookupMs = 10000;
    static constexpr int kHopLookupMs = 5000;

    TraceRoute(EchoProber& prober, NameResolver& resolver, QObject* parent = nullptr);
    // Drops every probe and lookup.
    ~TraceRoute() override;

    // Starts a trace of a name or dotted IPv4 address (blanks around it
    // ignored). Refused, the rows unchanged, without a host, while a trace
    // runs, or when no echo can be sent.
    StartResult start(const QString& host);
    // Drops every probe and lookup at once: nothing changes the rows
    // afterwards, and finished() is not emitted.
    void stop();
    bool running() const { return m_state != State::Idle; }
    // Tests shorten the lookups' time limits.
    void setLookupLimits(int targetMs, int hopMs)
    {
        m_targetLookupMs = targetMs;
        m_hopLookupMs = hopMs;
    }

    // The target's address once resolved, dotted.
    QString target() const { return m_target; }
    int round() const { return m_round; }
    QString text(int row, Column column) const;
    QStringList rowTexts(int row) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

Q_SIGNALS:
    // The trace has ended by itself: done, or the host did not resolve (rows
    // cleared).
    void finished();

private:
    enum class State { Idle, Resolving, Probing, LookingUp };
    using Row = std::array<QString, ColumnCount>;

    void onLookupCompleted(NameResolver::LookupId id, int error, const QString& text);
    void resolveFinished(bool found, const QString& address);
    void startRound();
    void probeFinished(TPingThread* probe, const EchoProber::Outcome& outcome);
    void truncateAfterTarget();
    void startLookups();
    void lookupFinished(const TWSocketThread& lookup, bool found, const QString& name);
    void setText(int row, Column column, const QString& text);
    int rowOfHop(int hop) const;
    void end();

    EchoProber& m_prober;
    NameResolver& m_resolver;
    QList<Row> m_rows;
    State m_state = State::Idle;
    QString m_target;
    int m_round = 0;
    int m_targetLookupMs = kTargetLookupMs;
    int m_hopLookupMs = kHopLookupMs;
    int m_probesStarted = 0;
    int m_probesFinished = 0;
    int m_lookupsStarted = 0;
    int m_lookupsFinished = 0;
    std::unique_ptr<TPingThread> m_resolve;
    std::vector<std::unique_ptr<TPingThread>> m_probes;
    QHash<NameResolver::LookupId, TWSocketThread> m_lookups;
};

} // namespace cloakly
