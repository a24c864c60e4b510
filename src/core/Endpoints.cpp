#include "core/Endpoints.h"

#include <QUrl>

namespace cloakly {

namespace {
QString fromEnvironment(const char* name, const char* fallback)
{
    const QString value = qEnvironmentVariable(name);
    return value.isEmpty() ? QString::fromLatin1(fallback) : value;
}

// A port 1..65535 from the environment; anything else gives the fallback.
quint16 portFromEnvironment(const char* name, quint16 fallback)
{
    bool ok = false;
    const uint port = qEnvironmentVariable(name).toUInt(&ok);
    return ok && port > 0 && port <= 65535 ? quint16(port) : fallback;
}
} // namespace

QString Endpoints::makerWebSite()
{
    return fromEnvironment("CLOAKLY_MAKER_URL", "http://www.kestrune.com/");
}

QString Endpoints::forumPage()
{
    const QString page = qEnvironmentVariable("CLOAKLY_FORUM_URL");
    if (!page.isEmpty())
        return page;
    // Follows an overridden web site, so tests pointing that at loopback need not set both.
    return QUrl(makerWebSite()).resolved(QUrl(QStringLiteral("/forum/index.php"))).toString();
}

QString Endpoints::remoteJudgeUrl()
{
    const QString url = qEnvironmentVariable("CLOAKLY_JUDGE_URL");
    if (!url.isEmpty())
        return url;
    return QUrl(makerWebSite()).resolved(QUrl(QStringLiteral("/proxycheck/proxyjudge.cgi"))).toString();
}

QString Endpoints::localJudgeListen()
{
    return qEnvironmentVariable("CLOAKLY_LOCAL_JUDGE");
}

QString Endpoints::mailServerHost()
{
    return fromEnvironment("CLOAKLY_SMTP_HOST", "mail.kestrune.com");
}

quint16 Endpoints::mailServerPort()
{
    return portFromEnvironment("CLOAKLY_SMTP_PORT", 25);
}

QString Endpoints::supportMailbox()
{
    return fromEnvironment("CLOAKLY_SUPPORT_MAILBOX", "support@kestrune.com");
}

QString Endpoints::sslTestPage()
{
    return fromEnvironment("CLOAKLY_SSL_TEST_PAGE", "accounts.google.com:443");
}

QString Endpoints::tunnelTestPage()
{
    return fromEnvironment("CLOAKLY_TUNNEL_TEST_PAGE", "irc.libera.chat:6667");
}

QString Endpoints::speedTestUrl()
{
    return fromEnvironment("CLOAKLY_SPEEDTEST_URL", "http://ipv4.download.thinkbroadband.com/5MB.zip");
}

QString Endpoints::searchEngineUrl()
{
    return fromEnvironment("CLOAKLY_SEARCH_URL", "http://www.google.com");
}

QString Endpoints::proxyListUrl()
{
    return fromEnvironment("CLOAKLY_PROXY_LIST_URL", "http://www.kestrune.com/proxylist/anonymous.txt");
}

QString Endpoints::whoisServer()
{
    return fromEnvironment("CLOAKLY_WHOIS_SERVER", "whois.verisign-grs.com");
}

quint16 Endpoints::whoisPort()
{
    return portFromEnvironment("CLOAKLY_WHOIS_PORT", 43);
}

QString Endpoints::updatesUrl()
{
    QString url = qEnvironmentVariable("CLOAKLY_UPDATES_URL");
    if (url.isEmpty())
        url = QUrl(makerWebSite()).resolved(QUrl(QStringLiteral("/updates/"))).toString();
    // File names are appended to it.
    if (!url.endsWith(QLatin1Char('/')))
        url += QLatin1Char('/');
    return url;
}

} // namespace cloakly
