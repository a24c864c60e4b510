#pragma once

#include <QByteArray>
#include <QString>
#include <QStringDecoder>

namespace cloakly {

// The referral a whois answer names: the text after "Whois Server:" (any
// letter case, so "Registrar WHOIS Server:" counts) to the end of its line,
// trimmed. Empty when there is none, or when it is no host name (letters,
// digits, "-" and ".", at most 253 characters): an answer must not send the
// query anywhere else.
QString WhoisReferral(const QString& answer);

// The query line sent: the domain without line breaks, then CR LF.
QByteArray WhoisQueryLine(const QString& domain);

// One server's answer as text, arrival by arrival: UTF-8 while it is valid,
// otherwise the whole answer as Latin-1 (a Latin-1 answer is no valid UTF-8).
// A character split across two arrivals is decoded once it is complete.
class WhoisAnswerText {
public:
    // Takes the next bytes; returns true when the text so far stays what was
    // shown (append appended()), false when it must be shown anew (text()).
    bool add(const QByteArray& bytes);
    // The answer has ended: a character left unfinished makes it Latin-1.
    // Returns false when the text changed (show text() anew).
    bool finish();
    const QString& text() const { return m_text; }
    const QString& appended() const { return m_appended; }
    qint64 size() const { return m_bytes.size(); }

private:
    QByteArray m_bytes;
    QStringDecoder m_utf8{QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom};
    QString m_text;
    QString m_appended;
    bool m_latin1 = false;
};

} // namespace cloakly
