#pragma once

#include <QString>

namespace cloakly {

// Addresses outside this machine that the program's defaults name. They live
// here only, and each can be overridden by an environment variable so tests and
// scripts point the program at loopback servers instead.
struct Endpoints {
    // A name reserved never to resolve: by default nothing goes to anybody's
    // server, so nothing leaves for whoever holds a name this project does not.
    static constexpr const char* kDefaultMakerServer = "http://cloakly.invalid/";

    // The maker's server, whose paths are the remote judge, the update files,
    // the forum and the proxy list, and whose host receives support mail:
    // CLOAKLY_MAKER_URL, else the setting handed to setMakerServer(), else
    // kDefaultMakerServer.
    static QString makerWebSite();  // CLOAKLY_MAKER_URL
    // The key MakerServer of "Program Setup" as the settings were read. Text
    // that is not an http or https URL with a host counts as no setting.
    static void setMakerServer(const QString& url);
    // The maker's forum page; by default "/forum/index.php" on the web site.
    static QString forumPage();       // CLOAKLY_FORUM_URL
    // By default the maker's host, and "support@" it without a leading "www.".
    static QString mailServerHost();  // CLOAKLY_SMTP_HOST
    static quint16 mailServerPort();  // CLOAKLY_SMTP_PORT
    static QString supportMailbox();  // CLOAKLY_SUPPORT_MAILBOX
    // The remote judge that echoes a visitor's addresses; by default
    // "/proxycheck/proxyjudge.cgi" on the web site.
    static QString remoteJudgeUrl();  // CLOAKLY_JUDGE_URL
    // Where the program's own judge listens, "address:port" (port 0: any free
    // one); empty by default: every address, the first free of 80, 8080, 3128.
    static QString localJudgeListen();  // CLOAKLY_LOCAL_JUDGE
    // CONNECT targets of the analyzer's SSL and tunnelling tests ("host:port"),
    // the defaults of the keys SSLTestPage and TunnelingTestPage.
    static QString sslTestPage();     // CLOAKLY_SSL_TEST_PAGE
    static QString tunnelTestPage();  // CLOAKLY_TUNNEL_TEST_PAGE
    // The speed test's reference download: a public file of a few megabytes
    // served over plain http.
    static QString speedTestUrl();  // CLOAKLY_SPEEDTEST_URL
    // The web search the extractor asks: scheme, host and port; the search
    // path is appended. Its host is the domain its "q=related:" links name.
    static QString searchEngineUrl();  // CLOAKLY_SEARCH_URL
    // A proxy list queued first for searches of "anonymous" "proxy" keywords;
    // by default "/proxylist/anonymous.txt" on the web site.
    static QString proxyListUrl();  // CLOAKLY_PROXY_LIST_URL
    // The whois server the tool asks first (a registry's), and the port every
    // whois server is asked on, the referral's included.
    static QString whoisServer();  // CLOAKLY_WHOIS_SERVER
    static quint16 whoisPort();    // CLOAKLY_WHOIS_PORT
    // Where the version files and installers are published, ending with "/";
    // by default "/updates/" on the web site.
    static QString updatesUrl();  // CLOAKLY_UPDATES_URL
};

} // namespace cloakly
