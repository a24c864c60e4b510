/*
 * Turns an active-IP check into IP table rows and a verdict: the machine's own rows, the rows a
 * judge reply reports, and a comparison of the two that names the active IP, a proxy IP and the
 * connection type. Each function works only on its arguments.
 */
#include "analysis/IpCheck.h"

#include "proxy_list/ProxyAddressParser.h"

namespace cloakly {

QList<IpRow> LocalIpRows(const QStringList& ownAddresses, const QString& dialUpAddress, bool modem)
{
    const QString local = QStringLiteral("Local");
    if (ownAddresses.isEmpty())
        return {{QStringLiteral("Unknown!"), local, QString()}};
    QList<IpRow> rows;
    for (const QString& address : ownAddresses) {
        // With modem false every address is "Ethernet", even one equal to dialUpAddress.
        const bool dialUp = modem && address == dialUpAddress;
        rows.append({address, local, dialUp ? QStringLiteral("Dial-UP") : QStringLiteral("Ethernet")});
    }
    return rows;
}

QList<IpRow> JudgeReplyRows(QByteArrayView reply)
{
    QList<IpRow> rows;
    qsizetype start = 0;
    while (start < reply.size()) {
        qsizetype end = reply.indexOf('\n', start);
        if (end < 0)
            end = reply.size();
        QByteArrayView line = reply.sliced(start, end - start);
        // Moving past the newline before any skip keeps the loop advancing, and a last line
        // without a newline still counts because end falls back to the size.
        start = end + 1;
        if (line.endsWith('\r'))
            line.chop(1);
        const qsizetype eq = line.indexOf('=');
        if (eq < 0 || line.indexOf("<br>") < 0)
            continue;
        QByteArray name = line.first(eq).toByteArray();
        name.replace(' ', QByteArray());
        // The one character after "=" is a separator and is dropped unread.
        QByteArray value = line.sliced(qMin(eq + 2, line.size())).toByteArray();
        const qsizetype br = value.indexOf("<br>");
        if (br >= 0)
            value.remove(br, 4);
        if (name != "SERVER_ADDR" && IsIPv4Address(QByteArrayView(value)))
            rows.append({QString::fromLatin1(value), QStringLiteral("Test Result"), QString::fromLatin1(name)});
    }
    return rows;
}

IpCheckResult DecideActiveIp(const QList<IpRow>& reported, const QStringList& ownAddresses)
{
    IpCheckResult result;
    if (reported.isEmpty())
        return result;
    QString active, proxy;
    for (const IpRow& row : reported)
        (ownAddresses.contains(row.ip) ? active : proxy) = row.ip;
    result.connectionType = proxy.isEmpty() ? QStringLiteral("Direct") : QStringLiteral("Proxy");
    if (!proxy.isEmpty())
        result.proxyIP = proxy;
    result.activeIP = active.isEmpty() ? reported.first().ip : active;
    return result;
}

} // namespace cloakly
