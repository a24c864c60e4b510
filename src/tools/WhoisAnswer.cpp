/*
 * Pulls a referral server name out of a whois answer, builds the query line, and turns an answer's
 * bytes into text as they arrive. WhoisAnswerText keeps every raw byte, so that once UTF-8
 * decoding fails the whole answer can be decoded again as Latin-1. add() tells the caller whether
 * to append or redraw, and finish() must be called last to catch a character cut off at the end.
 */
#include "tools/WhoisAnswer.h"

namespace cloakly {

namespace {

bool isHostName(const QString& name)
{
    // 253 characters is the longest host name allowed; an empty value after the key is refused as
    // well.
    if (name.isEmpty() || name.size() > 253)
        return false;
    for (const QChar c : name) {
        const bool ok = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
                        c == u'-' || c == u'.';
        if (!ok)
            return false;
    }
    return true;
}

} // namespace

QString WhoisReferral(const QString& answer)
{
    static const QString key = QStringLiteral("Whois Server:");
    const qsizetype at = answer.indexOf(key, 0, Qt::CaseInsensitive);
    if (at < 0)
        return {};
    // The name runs from just after the colon to the first CR or LF, or to the end of the answer
    // if no line break follows.
    const qsizetype start = at + key.size();
    qsizetype end = start;
    while (end < answer.size() && answer[end] != u'\r' && answer[end] != u'\n')
        ++end;
    const QString name = answer.mid(start, end - start).trimmed();
    return isHostName(name) ? name : QString();
}

QByteArray WhoisQueryLine(const QString& domain)
{
    QString line = domain;
    line.remove(QLatin1Char('\r'));
    line.remove(QLatin1Char('\n'));
    return line.toUtf8() + "\r\n";
}

bool WhoisAnswerText::add(const QByteArray& bytes)
{
    m_bytes += bytes;
    m_appended.clear();
    if (m_latin1) {
        m_appended = QString::fromLatin1(bytes);
        m_text += m_appended;
        return true;
    }
    // The stateful decoder keeps an unfinished character for the next arrival.
    m_appended = m_utf8.decode(bytes);
    if (!m_utf8.hasError()) {
        m_text += m_appended;
        return true;
    }
    // Once a decode error occurs, the text is rebuilt from all saved bytes, so text shown earlier
    // as UTF-8 is replaced.
    m_latin1 = true;
    m_text = QString::fromLatin1(m_bytes);
    m_appended.clear();
    return false;
}

bool WhoisAnswerText::finish()
{
    // The stateful decoder holds back an unfinished trailing sequence, so decoding all the bytes
    // at once gives different text exactly when the answer ends mid-character.
    if (m_latin1 || QString::fromUtf8(m_bytes) == m_text)
        return true;
    m_latin1 = true;
    m_text = QString::fromLatin1(m_bytes);
    return false;
}

} // namespace cloakly
