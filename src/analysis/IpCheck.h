#pragma once

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

namespace cloakly {

// The decisions of the active-IP check, without widgets or sockets.

// One row of the IP table: "IP", "Side", "Type".
struct IpRow {
    QString ip;
    QString side;
    QString type;
    bool operator==(const IpRow&) const = default;
};

// The machine's own rows: "Dial-UP" for the dial-up connection's own address
// when the device is a modem, "Ethernet" for the others; "Unknown!" when the
// machine lists no address.
QList<IpRow> LocalIpRows(const QStringList& ownAddresses, const QString& dialUpAddress, bool modem);

// The addresses a judge reply reports, in reply order, as "Test Result" rows
// (Type = the variable's name). A line counts when it holds "=" and "<br>":
// the name is what precedes the first "=" without its blanks; the value is
// the rest after the one separator character following "=", with the first
// "<br>" taken out. SERVER_ADDR (the judge's own address) and values that are
// not dotted IPv4 addresses are left out.
QList<IpRow> JudgeReplyRows(QByteArrayView reply);

struct IpCheckResult {
    QString activeIP = QStringLiteral("0.0.0.0");
    QString proxyIP = QStringLiteral("0.0.0.0");
    QString connectionType = QStringLiteral("Unknown");  // "Proxy", "Direct" or "Unknown"
};

// The last reported address that is one of the machine's own is the active IP
// (else the first reported one); the last that is not is a proxy between the
// machine and the judge. With nothing reported everything stays unknown.
IpCheckResult DecideActiveIp(const QList<IpRow>& reported, const QStringList& ownAddresses);

} // namespace cloakly
