/*
 * Keeps the rule rows as texts together with a compiled list of their 32-bit values. compile
 * rebuilds that list after each change, so both lists have the same length and order, and
 * IsBlockedAddress reads them by the same index. accessDenied decides by mode. In OnlyTheseIP, a
 * client is admitted when its text equals a row's From, when its value equals a From value, or
 * when it falls inside a numeric range. Rows are stored as pairs of lines, and saving with no rows
 * deletes the file.
 */
#include "proxy_server/AccessRules.h"

#include "platform/SafeFileWriter.h"
#include "proxy_list/CfgLines.h"
#include "proxy_list/ProxyAddressParser.h"

#include <QFile>
#include <QHostAddress>
#include <QStringList>

namespace cloakly {

// A row counts as a range only when both From and To pass the IPv4 test.
bool AccessRule::isRange() const
{
    return IsIPv4Address(QStringView(from)) && IsIPv4Address(QStringView(to));
}

void AccessRules::append(const AccessRule& rule)
{
    m_rows.append(rule);
    // Each change recompiles, so m_compiled stays index-aligned with m_rows.
    compile();
}

void AccessRules::replace(qsizetype row, const AccessRule& rule)
{
    // A row outside the list is ignored without any report.
    if (row < 0 || row >= m_rows.size())
        return;
    m_rows[row] = rule;
    compile();
}

void AccessRules::removeAt(qsizetype row)
{
    if (row < 0 || row >= m_rows.size())
        return;
    m_rows.removeAt(row);
    compile();
}

void AccessRules::clear()
{
    m_rows.clear();
    // Both lists are emptied directly; with no rows there is nothing to compile.
    m_compiled.clear();
}

void AccessRules::compile()
{
    m_compiled.clear();
    m_compiled.reserve(m_rows.size());
    for (const AccessRule& rule : m_rows) {
        Compiled c;
        c.from = ipv4Value(rule.from);
        // To is read only when From is an address. A row whose From is a host name therefore
        // compiles to nothing, and only a row with a value in both fields can act as a range.
        if (c.from)
            c.to = ipv4Value(rule.to);
        m_compiled.append(c);
    }
}

std::optional<quint32> AccessRules::ipv4Value(QStringView address)
{
    if (!IsIPv4Address(address))
        return std::nullopt;
    quint32 value = 0;
    quint32 part = 0;
    for (const QChar c : address) {
        if (c == u'.') {
            value = (value << 8) | part;
            part = 0;
        } else {
            part = part * 10 + quint32(c.unicode() - u'0');
        }
    }
    return (value << 8) | part;
}

bool AccessRules::isStorableAddress(QStringView address)
{
    // Compared by value: "000.0.0.0" is the zero address as well.
    const std::optional<quint32> value = ipv4Value(address);
    return value && *value != 0;
}

bool AccessRules::IsBlockedAddress(QStringView address) const
{
    if (address == QLatin1String(Loopback))
        return false;
    const std::optional<quint32> value = ipv4Value(address);
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        // An empty From (a hand-edited file) must not admit a peer whose
        // address could not be read.
        if (!address.isEmpty() && address.compare(m_rows[i].from, Qt::CaseInsensitive) == 0)
            return false;
        // An address typed with leading zeros names the same machine.
        if (value && m_compiled[i].from == value)
            return false;
    }
    // An address with no IPv4 value that matched no From text is refused, because ranges cannot
    // apply to it.
    if (!value)
        return true;
    // Ranges compare the four numbers, not the texts: as text, 10.0.0.1 to
    // 10.0.0.9 would also admit 10.0.0.10 and 10.0.0.100.
    for (const Compiled& c : m_compiled) {
        if (c.from && c.to && *c.from <= *value && *value <= *c.to)
            return false;
    }
    return true;
}

bool AccessRules::accessDenied(QStringView clientAddress) const
{
    // NoRules admits everyone, OnlyThisPC admits only the loopback text, and OnlyTheseIP falls
    // through to the row check.
    switch (m_mode) {
    case AccessMode::NoRules:
        return false;
    case AccessMode::OnlyThisPC:
        // Only the loopback text counts: this PC's LAN address is refused too.
        return clientAddress != QLatin1String(Loopback);
    case AccessMode::OnlyTheseIP:
        break;
    }
    return IsBlockedAddress(clientAddress);
}

bool AccessRules::accessDenied(const QHostAddress& peer) const
{
    return accessDenied(clientAddressText(peer));
}

QString AccessRules::clientAddressText(const QHostAddress& peer)
{
    bool isV4 = false;
    const quint32 v4 = peer.toIPv4Address(&isV4);
    if (isV4 && peer.protocol() != QAbstractSocket::IPv4Protocol)
        return QHostAddress(v4).toString();
    return peer.toString();
}

void AccessRules::load(const QString& path)
{
    m_rows.clear();
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        const QStringList lines = CfgLines::read(file.readAll());
        // Lines are paired in order, so five lines give two rows and the fifth line is dropped.
        m_rows.reserve(lines.size() / 2);
        for (qsizetype i = 0; i + 1 < lines.size(); i += 2)
            m_rows.append({lines[i], lines[i + 1]});
    }
    // Compiled even when the file could not be opened, so m_compiled is emptied together with
    // m_rows.
    compile();
}

QString AccessRules::save(const QString& path) const
{
    if (m_rows.isEmpty())
        return SafeFileWriter::remove(path);
    QStringList lines;
    lines.reserve(m_rows.size() * 2);
    for (const AccessRule& rule : m_rows) {
        lines.append(rule.from);
        lines.append(rule.to);
    }
    return SafeFileWriter::write(path, CfgLines::write(lines));
}

QByteArray AccessRules::blockedPage()
{
    // A refused browser gets a 200 response with Connection: close, carrying the notice page as
    // HTML.
    return QByteArrayLiteral(
        "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Type: text/html\r\n\r\n"
        "<HTML><HEAD><TITLE>Your Access Blocked!</TITLE></HEAD><BODY><H1>Your Access Blocked!</H1><BR>\r\n"
        "Access to the Cloakly Proxy was not allowed!<BR>\r\n"
        "<B>You have to add your IP number to Proxy Access Rules!</B><BR>\r\n"
        "</BODY></HTML>\r\n");
}

} // namespace cloakly
