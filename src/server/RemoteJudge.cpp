#include "server/RemoteJudge.h"

#include "net/HttpRequestHead.h"

#include <QVarLengthArray>

#include <cstring>
#include <iterator>

namespace cloakly {

namespace {

char asciiUpper(char c)
{
    return c >= 'a' && c <= 'z' ? char(c - ('a' - 'A')) : c;
}

QByteArrayView trimmedBlanks(QByteArrayView text)
{
    while (!text.isEmpty() && (text.front() == ' ' || text.front() == '\t'))
        text = text.sliced(1);
    while (!text.isEmpty() && (text.back() == ' ' || text.back() == '\t'))
        text.chop(1);
    return text;
}

QByteArrayView entityFor(char c)
{
    switch (c) {
    case '&':
        return "&amp;";
    case '<':
        return "&lt;";
    case '>':
        return "&gt;";
    default:
        return {};
    }
}

// Dotted IPv4 for an IPv4 or IPv4-mapped address, written into a buffer of
// the caller's so the page needs no allocation for it; other addresses in
// their usual text, kept in spill.
QByteArrayView addressInto(const QHostAddress& address, char (&buffer)[16], QByteArray& spill)
{
    bool mapped = false;
    const quint32 v4 = address.toIPv4Address(&mapped);
    if (!mapped) {
        spill = address.toString().toLatin1();
        return spill;
    }
    char* at = buffer;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const unsigned part = (v4 >> shift) & 0xFF;
        if (part >= 100)
            *at++ = char('0' + part / 100);
        if (part >= 10)
            *at++ = char('0' + part / 10 % 10);
        *at++ = char('0' + part % 10);
        if (shift > 0)
            *at++ = '.';
    }
    return QByteArrayView(buffer, at - buffer);
}

bool isSpecial(char c)
{
    return c == '&' || c == '<' || c == '>';
}

// The answer is written in two passes over the same steps: the first only
// counts, so the second writes header and page into one buffer of the exact
// size. The judge answers every request of an analysis; building the page
// byte by byte into growing arrays cost more than the rest of the answer.
class Counter {
public:
    void raw(QByteArrayView text) { m_size += text.size(); }
    void put(char) { ++m_size; }
    void escaped(QByteArrayView text)
    {
        m_size += text.size();
        for (const char c : text) {
            if (isSpecial(c))
                m_size += entityFor(c).size() - 1;
        }
    }
    qsizetype size() const { return m_size; }

private:
    qsizetype m_size = 0;
};

class Writer {
public:
    explicit Writer(char* at)
        : m_at(at)
    {
    }
    void raw(QByteArrayView text)
    {
        std::memcpy(m_at, text.data(), size_t(text.size()));
        m_at += text.size();
    }
    void put(char c) { *m_at++ = c; }
    // Runs without a special byte are copied whole.
    void escaped(QByteArrayView text)
    {
        const char* p = text.data();
        const char* const end = p + text.size();
        while (p < end) {
            const char* run = p;
            while (p < end && !isSpecial(*p))
                ++p;
            if (p > run)
                raw(QByteArrayView(run, p - run));
            if (p < end)
                raw(entityFor(*p++));
        }
    }

private:
    char* m_at;
};

template <typename Out>
void variable(Out& out, QByteArrayView name, QByteArrayView value)
{
    out.raw(name);
    out.raw(" = ");
    out.escaped(value);
    out.raw("<br>\r\n");
}

// "HTTP_" and the field name upper-cased, "-" written "_", escaped.
template <typename Out>
void headerVariable(Out& out, QByteArrayView field, QByteArrayView value)
{
    out.raw("HTTP_");
    for (const char c : field) {
        if (c == '-')
            out.put('_');
        else if (isSpecial(c))
            out.raw(entityFor(c));
        else
            out.put(asciiUpper(c));
    }
    out.raw(" = ");
    out.escaped(value);
    out.raw("<br>\r\n");
}

struct Field {
    QByteArrayView name;
    QByteArrayView value;
};

// The header lines that are echoed, taken apart once for both passes.
QVarLengthArray<Field, 32> echoedFields(const QList<QByteArray>& headerLines)
{
    QVarLengthArray<Field, 32> fields;
    for (const QByteArray& line : headerLines) {
        if (HttpRequestHead::mentionsHost(line))
            continue;
        const qsizetype colon = line.indexOf(':');
        if (colon < 0)
            continue;
        const QByteArrayView name = trimmedBlanks(QByteArrayView(line).first(colon));
        if (!name.isEmpty())
            fields.append({name, trimmedBlanks(QByteArrayView(line).sliced(colon + 1))});
    }
    return fields;
}

template <typename Out>
void page(Out& out, QByteArrayView peer, QByteArrayView server, const QVarLengthArray<Field, 32>& fields)
{
    out.raw(RemoteJudge::kMarker);
    out.raw("<BR>\r\n");
    variable(out, "REMOTE_ADDR", peer);
    for (const Field& field : fields)
        headerVariable(out, field.name, field.value);
    variable(out, "SERVER_ADDR", server);
}

} // namespace

QByteArray RemoteJudge::escaped(QByteArrayView text)
{
    Counter counter;
    counter.escaped(text);
    QByteArray out(counter.size(), Qt::Uninitialized);
    Writer writer(out.data());
    writer.escaped(text);
    return out;
}

QByteArray RemoteJudge::addressText(const QHostAddress& address)
{
    char buffer[16];
    QByteArray spill;
    return addressInto(address, buffer, spill).toByteArray();
}

QByteArray RemoteJudge::reply(const QHostAddress& peer, const QHostAddress& server,
                              const QList<QByteArray>& headerLines)
{
    char peerBuffer[16];
    char serverBuffer[16];
    QByteArray peerSpill;
    QByteArray serverSpill;
    const QByteArrayView peerText = addressInto(peer, peerBuffer, peerSpill);
    const QByteArrayView serverText = addressInto(server, serverBuffer, serverSpill);
    const QVarLengthArray<Field, 32> fields = echoedFields(headerLines);
    Counter counter;
    page(counter, peerText, serverText, fields);
    static constexpr QByteArrayView kHead = "HTTP/1.0 200 OK\r\n"
                                            "Content-Type: text/html\r\n"
                                            "X-Content-Type-Options: nosniff\r\n"
                                            // Every visitor's page is their own: a cache between
                                            // must never hand one visitor's addresses to the next.
                                            "Cache-Control: no-store\r\n"
                                            "Content-Length: ";
    char digits[24];
    char* first = std::end(digits);
    for (qsizetype n = counter.size(); first == std::end(digits) || n > 0; n /= 10)
        *--first = char('0' + n % 10);
    const QByteArrayView length(first, std::end(digits) - first);
    static constexpr QByteArrayView kHeadEnd = "\r\n\r\n";
    QByteArray answer(kHead.size() + length.size() + kHeadEnd.size() + counter.size(), Qt::Uninitialized);
    Writer writer(answer.data());
    writer.raw(kHead);
    writer.raw(length);
    writer.raw(kHeadEnd);
    page(writer, peerText, serverText, fields);
    return answer;
}

} // namespace cloakly
