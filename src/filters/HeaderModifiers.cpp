#include "filters/HeaderModifiers.h"

#include "filters/UrlLists.h"

#include <QRandomGenerator>
#include <QString>
#include <QVarLengthArray>

#include <cstring>

namespace cloakly {

namespace {

enum Row {
    AlwaysCache = 0,
    AlwaysReload = 1,
    FakeCookies = 2,
    KillCookies = 3,
    KillUrl = 4,
    UrlRedirector = 5,
    AliasRedirector = 6,
    ClientIp = 7,
    Forwarded = 8,
    XForwardedFor = 9,
    HideReferer = 10,
    UserAgent = 11,
    AcceptLanguage = 12,
};

constexpr int kAddressPartBound = 245;  // each part 0 to 244

char lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

bool containsCaseless(QByteArrayView text, QByteArrayView lowerNeedle)
{
    const qsizetype last = text.size() - lowerNeedle.size();
    for (qsizetype i = 0; i <= last; ++i) {
        if (lower(text[i]) != lowerNeedle[0])
            continue;
        qsizetype j = 1;
        while (j < lowerNeedle.size() && lower(text[i + j]) == lowerNeedle[j])
            ++j;
        if (j == lowerNeedle.size())
            return true;
    }
    return false;
}

// A line of the header: the original text, or after a Put the rule's name and
// value joined by one blank.
struct Line {
    QByteArrayView head;
    QByteArrayView value;
    bool put = false;

    qsizetype size() const { return put ? head.size() + 1 + value.size() : head.size(); }

    bool beginsWith(QByteArrayView name) const
    {
        if (size() < name.size())
            return false;
        qsizetype i = 0;
        for (; i < name.size() && i < head.size(); ++i) {
            if (lower(head[i]) != lower(name[i]))
                return false;
        }
        if (i == name.size())
            return true;
        if (name[i++] != ' ')
            return false;
        for (qsizetype j = 0; i < name.size(); ++i, ++j) {
            if (lower(value[j]) != lower(name[i]))
                return false;
        }
        return true;
    }
};

// The header split into lines once, changed by every rule in turn and joined
// once at the end, so a rule costs a walk over a dozen line starts rather than
// over the text. The text and every value put must outlive it.
class HeaderLines {
public:
    explicit HeaderLines(const QByteArray& text)
    {
        const char* d = text.constData();
        const qsizetype n = text.size();
        for (qsizetype pos = 0; pos < n;) {
            const void* nl = std::memchr(d + pos, '\n', size_t(n - pos));
            const qsizetype end = nl ? static_cast<const char*>(nl) - d + 1 : n;
            qsizetype textEnd = end;
            if (d[textEnd - 1] == '\n')
                --textEnd;
            if (textEnd > pos && d[textEnd - 1] == '\r')
                --textEnd;
            if (end - textEnd != 2)
                m_changed = true;  // a line end other than CR LF: rebuilt
            m_lines.append(Line{QByteArrayView(d + pos, textEnd - pos), {}, false});
            pos = end;
        }
    }

    // The request or status line (index 0) is never a header line, so a rule
    // can never rewrite it.
    void remove(QByteArrayView name)
    {
        qsizetype write = 1;
        for (qsizetype read = 1; read < m_lines.size(); ++read) {
            if (matches(m_lines[read], name))
                continue;
            if (write != read)
                m_lines[write] = m_lines[read];
            ++write;
        }
        if (write < m_lines.size()) {
            m_lines.resize(write);
            m_changed = true;
        }
    }

    void put(QByteArrayView name, QByteArrayView value)
    {
        bool matched = false;
        for (qsizetype i = 1; i < m_lines.size(); ++i) {
            if (matches(m_lines[i], name)) {
                m_lines[i] = Line{name, value, true};
                matched = true;
            }
        }
        if (!matched)
            m_lines.append(Line{name, value, true});
        m_changed = true;
    }

    // Searches the lines as received: a line a rule put holds only the rule's
    // own name and value. No needle spans a line end.
    bool containsCaseless(QByteArrayView lowerNeedle) const
    {
        for (const Line& line : m_lines) {
            if (!line.put && cloakly::containsCaseless(line.head, lowerNeedle))
                return true;
        }
        return false;
    }

    // Every line followed by CR LF; text is left alone when nothing changed.
    void joinInto(QByteArray& text) const
    {
        if (!m_changed)
            return;
        qsizetype size = 0;
        for (const Line& line : m_lines)
            size += line.size() + 2;
        QByteArray out(size, Qt::Uninitialized);
        char* p = out.data();
        auto copy = [&p](QByteArrayView part) {
            std::memcpy(p, part.data(), size_t(part.size()));
            p += part.size();
        };
        for (const Line& line : m_lines) {
            copy(line.head);
            if (line.put) {
                *p++ = ' ';
                copy(line.value);
            }
            *p++ = '\r';
            *p++ = '\n';
        }
        text = std::move(out);
    }

private:
    // Most lines differ from the name in their first letter.
    static bool matches(const Line& line, QByteArrayView name)
    {
        return name.isEmpty()
            || (!line.head.isEmpty() && lower(line.head[0]) == lower(name[0]) && line.beginsWith(name));
    }

    QVarLengthArray<Line, 32> m_lines;
    bool m_changed = false;
};

} // namespace

void NormalizeHeaderLines(QByteArray& header)
{
    HeaderLines(header).joinInto(header);
}

void RemoveHeaderLines(QByteArray& header, QByteArrayView name)
{
    HeaderLines lines(header);
    lines.remove(name);
    lines.joinInto(header);
}

void PutHeaderLine(QByteArray& header, QByteArrayView name, QByteArrayView value)
{
    HeaderLines lines(header);
    lines.put(name, value);
    lines.joinInto(header);
}

HeaderModifiers::HeaderModifiers(const UrlLists& lists)
    : m_lists(lists)
    , m_random([](int bound) { return int(QRandomGenerator::global()->bounded(bound)); })
{
}

bool HeaderModifiers::rowTicked(int row) const
{
    return row >= 0 && row < kHeaderModifierCount && ticked(row);
}

void HeaderModifiers::setRowTicked(int row, bool on)
{
    if (row >= 0 && row < kHeaderModifierCount)
        m_ticks.set(std::size_t(row), on);
}

QByteArray HeaderModifiers::randomAddress() const
{
    char text[16];  // "244.244.244.244"
    char* p = text;
    for (int part = 0; part < 4; ++part) {
        if (part > 0)
            *p++ = '.';
        const int value = m_random(kAddressPartBound);
        if (value >= 100)
            *p++ = char('0' + value / 100);
        if (value >= 10)
            *p++ = char('0' + value / 10 % 10);
        *p++ = char('0' + value % 10);
    }
    return QByteArray(text, p - text);
}

void HeaderModifiers::ApplyRequestModifiers(QByteArrayView targetHost, QByteArray& header, QByteArray& host,
                                            QByteArray& hdrHost, QByteArray& returnContent) const
{
    if (!m_enabled)
        return;
    HeaderLines lines(header);

    if (ticked(AlwaysReload)) {
        for (const char* name : {"If-Match:", "If-None-Match:", "If-Modified-Since:", "Last-Modified:"})
            lines.remove(name);
        lines.put("Pragma:", "no-cache");
    }
    if (ticked(FakeCookies) || ticked(KillCookies)) {
        const QString target = QString::fromUtf8(targetHost);
        if (ticked(FakeCookies) && m_lists.IsListedHost(UrlListKind::FakeCookie, target)) {
            for (const char* name : {"Cookie:", "Cookie2:", "ASPSESSIONID"})
                lines.put(name, "XcX");
        }
        if (ticked(KillCookies) && m_lists.IsListedHost(UrlListKind::KillCookie, target)) {
            for (const char* name : {"Cookie:", "Cookie2:", "ASPSESSIONID"})
                lines.remove(name);
        }
    }
    if (ticked(KillUrl) && m_lists.IsListedHost(UrlListKind::Kill, QString::fromUtf8(host)))
        returnContent = kKillUrlAnswer.toByteArray();
    // The alias list is asked about the host the URL redirector may have set.
    for (const auto& [row, kind] : {std::pair{UrlRedirector, UrlListKind::Redirect},
                                    std::pair{AliasRedirector, UrlListKind::Alias}}) {
        if (!ticked(row))
            continue;
        if (const auto to = m_lists.pairTarget(kind, QString::fromUtf8(host))) {
            host = to->toUtf8();
            hdrHost = host;
        }
    }
    // Held here: the lines refer to them until they are joined.
    const std::array<std::pair<Row, const char*>, 3> addressRules{
        {{ClientIp, "Client-ip:"}, {Forwarded, "Forwarded:"}, {XForwardedFor, "X-Forwarded-For:"}}};
    std::array<QByteArray, 3> addresses;
    for (std::size_t i = 0; i < addressRules.size(); ++i) {
        if (ticked(addressRules[i].first)) {
            addresses[i] = randomAddress();
            lines.put(addressRules[i].second, addresses[i]);
        }
    }
    if (ticked(HideReferer))
        lines.remove("Referer:");
    if (ticked(UserAgent))
        lines.put("User-Agent:", kUserAgent);
    if (ticked(AcceptLanguage))
        lines.put("Accept-Language:", "us");

    lines.joinInto(header);
}

void HeaderModifiers::HttpProxyRemoteHeaderAvailable(QByteArrayView targetHost, QByteArray& data) const
{
    if (!m_enabled)
        return;
    HeaderLines lines(data);

    if (ticked(AlwaysCache)) {
        for (const char* name : {"Cache-Control:", "Expires:", "ETag:", "Vary:", "Pragma:"})
            lines.remove(name);
    }
    if (ticked(AlwaysReload)) {
        for (const char* name : {"Last-Modified:", "ETag:"})
            lines.remove(name);
    }
    if (ticked(FakeCookies) || ticked(KillCookies)) {
        const QString target = QString::fromUtf8(targetHost);
        if (ticked(FakeCookies) && m_lists.IsListedHost(UrlListKind::FakeCookie, target)) {
            for (const char* name : {"Set-cookie:", "Set-cookie2:", "ASPSESSIONID"})
                lines.put(name, "XcX");
        }
        if (ticked(KillCookies) && m_lists.IsListedHost(UrlListKind::KillCookie, target)) {
            for (const char* name : {"Set-cookie:", "Set-cookie2:", "ASPSESSIONID"})
                lines.remove(name);
        }
    }
    // Whatever is ticked: the proxy then collects the page up to the server's
    // close, so the HTML modifiers can change its length.
    if (lines.containsCaseless("content-type: text/html"))
        lines.remove("Content-Length:");

    lines.joinInto(data);
}

} // namespace cloakly
