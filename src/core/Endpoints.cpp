/*
 * Resolves each outside address the program uses. A set, non-empty environment variable wins;
 * otherwise the address is a fixed default or a path on the maker's server. The maker's server
 * itself comes from CLOAKLY_MAKER_URL, then from the value stored by setMakerServer, then from
 * kDefaultMakerServer. Every derived address follows whichever of these applies. Nothing is
 * cached, so each call reads the environment again.
 */
#include "core/Endpoints.h"

#include <QUrl>

namespace cloakly {

namespace {
QString fromEnvironment(const char* name, const char* fallback)
{
    const QString value = qEnvironmentVariable(name);
    // A variable set to empty text counts as unset.
    return value.isEmpty() ? QString::fromLatin1(fallback) : value;
}

// The MakerServer setting, once the settings are read.
QString& makerServerSetting()
{
    // Empty means no usable setting. setMakerServer stores only text that has passed
    // isUsableServer.
    static QString setting;
    return setting;
}

bool isUsableServer(const QString& text)
{
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
           && !url.host().isEmpty();
}

// A path on the maker's server.
QString onMakerServer(const char* path)
{
    return QUrl(Endpoints::makerWebSite()).resolved(QUrl(QLatin1String(path))).toString();
}

// The maker's host name without a leading "www.", for the mailbox.
QString makerDomain()
{
    QString host = QUrl(Endpoints::makerWebSite()).host();
    if (host.startsWith(QLatin1String("www."), Qt::CaseInsensitive) && host.size() > 4)
        host = host.sliced(4);
    return host;
}

// A port 1..65535 from the environment; anything else gives the fallback.
quint16 portFromEnvironment(const char* name, quint16 fallback)
{
    bool ok = false;
    // An unset or non-numeric variable fails toUInt and gives the fallback, and so do "0" and
    // "70000".
    const uint port = qEnvironmentVariable(name).toUInt(&ok);
    return ok && port > 0 && port <= 65535 ? quint16(port) : fallback;
}
} // namespace

QString Endpoints::makerWebSite()
{
    // The environment value is returned as given, without the check that setMakerServer applies.
    const QString environment = qEnvironmentVariable("CLOAKLY_MAKER_URL");
    if (!environment.isEmpty())
        return environment;
    const QString& setting = makerServerSetting();
    return setting.isEmpty() ? QString::fromLatin1(kDefaultMakerServer) : setting;
}

void Endpoints::setMakerServer(const QString& url)
{
    const QString trimmed = url.trimmed();
    // Unusable text clears the setting, so makerWebSite falls back to the default instead of
    // keeping an earlier value.
    makerServerSetting() = isUsableServer(trimmed) ? trimmed : QString();
}

QString Endpoints::forumPage()
{
    const QString page = qEnvironmentVariable("CLOAKLY_FORUM_URL");
    if (!page.isEmpty())
        return page;
    // Follows an overridden web site, so tests pointing that at loopback need not set both.
    return onMakerServer("/forum/index.php");
}

QString Endpoints::remoteJudgeUrl()
{
    const QString url = qEnvironmentVariable("CLOAKLY_JUDGE_URL");
    if (!url.isEmpty())
        return url;
    return onMakerServer("/proxycheck/proxyjudge.cgi");
}

QString Endpoints::localJudgeListen()
{
    return qEnvironmentVariable("CLOAKLY_LOCAL_JUDGE");
}

QString Endpoints::mailServerHost()
{
    const QString host = qEnvironmentVariable("CLOAKLY_SMTP_HOST");
    // By default this is the host of makerWebSite, e.g. "cloakly.invalid".
    return host.isEmpty() ? QUrl(makerWebSite()).host() : host;
}

quint16 Endpoints::mailServerPort()
{
    return portFromEnvironment("CLOAKLY_SMTP_PORT", 25);
}

QString Endpoints::supportMailbox()
{
    const QString mailbox = qEnvironmentVariable("CLOAKLY_SUPPORT_MAILBOX");
    return mailbox.isEmpty() ? QLatin1String("support@") + makerDomain() : mailbox;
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
    const QString url = qEnvironmentVariable("CLOAKLY_PROXY_LIST_URL");
    return url.isEmpty() ? onMakerServer("/proxylist/anonymous.txt") : url;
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
        url = onMakerServer("/updates/");
    // File names are appended to it.
    if (!url.endsWith(QLatin1Char('/')))
        url += QLatin1Char('/');
    return url;
}

} // namespace cloakly
