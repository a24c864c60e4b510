#pragma once

#include "net/NameResolver.h"

#include <QHash>
#include <QList>
#include <QString>

namespace cloakly::test {

// A NameResolver answering from a script: per asked text an answer, a failure
// or silence, each after a delay. Text not in the script fails after the
// default delay. It counts what was asked and the most lookups in flight.
class ScriptedNameResolver : public NameResolver {
    Q_OBJECT
public:
    struct Reply {
        enum Kind { Answer, Fail, Silent } kind = Fail;
        QString text;      // the address or name answered
        int delayMs = 0;
    };
    static Reply answer(const QString& text, int delayMs = 0) { return {Reply::Answer, text, delayMs}; }
    static Reply fail(int delayMs = 0) { return {Reply::Fail, {}, delayMs}; }
    static Reply silent() { return {Reply::Silent, {}, 0}; }

    using NameResolver::NameResolver;

    void script(const QString& asked, Reply reply) { m_script.insert(asked, reply); }
    void setDefault(Reply reply) { m_default = reply; }
    // Answers still come for lookups already cancelled or timed out, as the
    // system's resolver may do.
    void setAnswerLate(bool late) { m_late = late; }
    // Starting a lookup of this text fails at once.
    void refuseToStart(const QString& asked) { m_refused << asked; }

    QStringList asked() const { return m_asked; }
    int maxInFlight() const { return m_maxInFlight; }
    int inFlight() const { return m_inFlight; }

protected:
    bool begin(LookupId id, Direction direction, const QString& text) override;
    void abort(LookupId id) override;

private:
    QHash<QString, Reply> m_script;
    Reply m_default;
    QStringList m_refused;
    QStringList m_asked;
    QHash<LookupId, bool> m_live;  // begun and not yet answered or aborted
    int m_inFlight = 0;
    int m_maxInFlight = 0;
    bool m_late = false;
};

} // namespace cloakly::test
