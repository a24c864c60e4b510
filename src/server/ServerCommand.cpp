/*
 * Turns the program's arguments into a ServerCommand. parse picks the command by its first word
 * and hands the rest to the serve or publish reader. Each reader fills only its own fields and
 * returns through invalid at the first problem. A Help command carries no fields and an Invalid
 * one carries only error, so a caller checks kind before reading anything else. Serve keeps the
 * header's default address and port unless --listen names others.
 */
#include "server/ServerCommand.h"

#include <QHostAddress>

namespace cloakly {

namespace {

// Leaves kind at its default, Invalid, so every error path gives the same shape: only error is
// set.
ServerCommand invalid(const QString& error)
{
    ServerCommand c;
    c.error = error;
    return c;
}

// "ADDRESS:PORT" with a dotted IPv4 address (the listener is IPv4: the judge
// must be reached over IPv4) and a port 0..65535.
bool readListen(const QString& text, ServerCommand& c)
{
    const qsizetype colon = text.lastIndexOf(QLatin1Char(':'));
    if (colon <= 0)
        return false;
    const QString address = text.first(colon);
    QHostAddress parsed;
    // The address is kept only if it reads back character for character as typed, so any other
    // spelling the parser accepts is refused.
    if (!parsed.setAddress(address) || parsed.protocol() != QAbstractSocket::IPv4Protocol
        || parsed.toString() != address)
        return false;
    const QString port = text.sliced(colon + 1);
    if (port.isEmpty() || port.size() > 5)
        return false;
    // Digits only, so toUInt sees nothing but a plain decimal number.
    for (const QChar ch : port) {
        if (ch < u'0' || ch > u'9')
            return false;
    }
    const uint value = port.toUInt();
    // Five digits still reach 99999, hence this check; port 0 passes and is kept.
    if (value > 65535)
        return false;
    // The fields change only after every check has passed, so a refused value leaves the defaults
    // in place.
    c.address = address.toLatin1();
    c.port = quint16(value);
    return true;
}

ServerCommand parseServe(const QStringList& args)
{
    ServerCommand c;
    c.kind = ServerCommand::Kind::Serve;
    // Options may come in any order and may repeat; a repeated option overwrites the earlier
    // value.
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        if (arg == QLatin1String("--log")) {
            c.log = true;
        } else if (arg == QLatin1String("--listen") || arg == QLatin1String("--updates")) {
            if (i + 1 >= args.size())
                return invalid(QStringLiteral("%1 needs a value").arg(arg));
            // Advancing i consumes the value so it is never read as an option; in "--updates
            // --log", "--log" becomes the folder.
            const QString& value = args[++i];
            if (arg == QLatin1String("--updates"))
                c.updates = value;
            else if (!readListen(value, c))
                return invalid(QStringLiteral("--listen wants ADDRESS:PORT with a dotted IPv4 address, not \"%1\"")
                                   .arg(value));
        } else {
            return invalid(QStringLiteral("Unknown argument \"%1\"").arg(arg));
        }
    }
    // --updates is the only option serve requires.
    if (c.updates.isEmpty())
        return invalid(QStringLiteral("serve needs --updates FOLDER"));
    return c;
}

ServerCommand parsePublish(const QStringList& args)
{
    // Three or four arguments; args.value(3) below gives an empty history when the fourth is
    // absent.
    if (args.size() < 3 || args.size() > 4)
        return invalid(QStringLiteral("publish wants FOLDER VERSION INSTALLER [HISTORY-FILE]"));
    // With empty arguments refused here, an empty history can only mean that none was given.
    for (const QString& arg : args) {
        if (arg.isEmpty())
            return invalid(QStringLiteral("publish: empty argument"));
    }
    ServerCommand c;
    c.kind = ServerCommand::Kind::Publish;
    c.folder = args[0];
    c.version = args[1];
    c.installer = args[2];
    c.history = args.value(3);
    return c;
}

} // namespace

ServerCommand ServerCommand::parse(const QStringList& arguments)
{
    if (arguments.isEmpty())
        return invalid(QStringLiteral("No command given"));
    const QString& command = arguments.front();
    // The readers see only what follows the command word.
    const QStringList rest = arguments.sliced(1);
    if (command == QLatin1String("serve"))
        return parseServe(rest);
    if (command == QLatin1String("publish"))
        return parsePublish(rest);
    if (command == QLatin1String("--help") || command == QLatin1String("-h") || command == QLatin1String("help")) {
        ServerCommand c;
        c.kind = Kind::Help;
        return c;
    }
    return invalid(QStringLiteral("Unknown command \"%1\"").arg(command));
}

QString ServerCommand::usage()
{
    return QStringLiteral(
        "Usage:\n"
        "  cloakly-server serve [--listen ADDRESS:PORT] --updates FOLDER [--log]\n"
        "      Answers the remote judge at /proxycheck/proxyjudge.cgi and serves the\n"
        "      files of FOLDER under /updates/. ADDRESS:PORT defaults to 0.0.0.0:8080.\n"
        "      --log writes one line per request (time, peer, path, status) to\n"
        "      standard error; off by default, since the judge sees users' addresses.\n"
        "  cloakly-server publish FOLDER VERSION INSTALLER [HISTORY-FILE]\n"
        "      Copies INSTALLER into FOLDER with its .sha256, then writes\n"
        "      ck_versionhistory.txt and ck_lastversion.txt.\n");
}

} // namespace cloakly
