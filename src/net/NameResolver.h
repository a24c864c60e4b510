#pragma once

#include <QHash>
#include <QObject>
#include <QString>

class QTimer;

namespace cloakly {

// Asynchronous name lookups with ids: forward (a name to its first IPv4
// address) and reverse (an IPv4 address to its host name). Every started
// lookup completes exactly once through completed(), always from the event
// loop, never inside the call that started or cancelled it. A cancel or a
// time-out completes the lookup as failed at once; an answer the system
// delivers afterwards is dropped by id, so it can never be taken for the
// answer of a later lookup.
class NameResolver : public QObject {
    Q_OBJECT
public:
    using LookupId = quint64;
    enum Error { NoError = 0, NotFound = 1, Cancelled = 2, TimedOut = 3, CouldNotStart = 4 };

    explicit NameResolver(QObject* parent = nullptr);
    ~NameResolver() override;

    // timeoutMs 0 waits for the system's own answer, however long.
    LookupId lookupName(const QString& name, int timeoutMs = 0);
    LookupId lookupAddress(const QString& address, int timeoutMs = 0);
    // A lookup that is no longer pending is left alone.
    void cancel(LookupId id);
    bool pending(LookupId id) const { return m_pending.contains(id); }
    int pendingCount() const { return int(m_pending.size()); }

Q_SIGNALS:
    // text: the address (forward) or host name (reverse); empty on failure.
    void completed(cloakly::NameResolver::LookupId id, int error, const QString& text);

protected:
    enum class Direction { Forward, Reverse };
    // Starts the real lookup; its answer comes back through answer(). False
    // when it cannot be started.
    virtual bool begin(LookupId id, Direction direction, const QString& text) = 0;
    // Best effort: the real lookup may still answer.
    virtual void abort(LookupId id) = 0;
    // The real lookup's answer: the addresses of a forward lookup, or the name
    // of a reverse lookup (as a one-element list). Dropped once the id is no
    // longer pending.
    void answer(LookupId id, bool found, const QStringList& results);

private:
    struct Pending {
        Direction direction;
        QString asked;
        QTimer* timer = nullptr;
    };
    LookupId start(Direction direction, const QString& text, int timeoutMs);
    // Removes the lookup and posts its completion.
    void finish(LookupId id, int error, const QString& text);

    QHash<LookupId, Pending> m_pending;
    LookupId m_next = 1;
};

// Lookups through the system's resolver (QHostInfo). Qt runs at most 20 of
// them at once; the others wait inside Qt, their time limits running.
class SystemNameResolver : public NameResolver {
    Q_OBJECT
public:
    using NameResolver::NameResolver;
    ~SystemNameResolver() override;

protected:
    bool begin(LookupId id, Direction direction, const QString& text) override;
    void abort(LookupId id) override;

private:
    QHash<LookupId, int> m_hostInfoIds;
};

} // namespace cloakly
