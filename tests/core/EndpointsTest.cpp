/*
 * Tests Endpoints, which builds every server address (web site, judge, updates, forum, proxy list,
 * mail host and support mailbox) from one maker-server setting. Environment variables override
 * that setting, and the per-address variables override both. The fixture clears those variables
 * and resets the setting around each test, so results do not depend on the caller's environment.
 * The second test goes through Settings and ConfigStore to check how the MakerServer key is loaded
 * into Endpoints and written back.
 */
#include "core/ConfigStore.h"
#include "core/Endpoints.h"
#include "core/Settings.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <vector>

using namespace cloakly;
using cloakly::test::writeFile;

namespace {

// Clears the variables that override the maker's addresses for one test and
// puts back what the test main had set.
class EndpointsTest : public ::testing::Test {
protected:
    // The previous values are saved in kVariables order so TearDown can restore each by index.
    void SetUp() override
    {
        for (const char* name : kVariables) {
            m_saved.push_back(qgetenv(name));
            qunsetenv(name);
        }
        // An empty server leaves every address at its built-in default.
        Endpoints::setMakerServer({});
    }
    void TearDown() override
    {
        for (std::size_t i = 0; i < std::size(kVariables); ++i) {
            // A null array marks a variable that was not set before, so it is unset again instead
            // of being set to an empty value.
            if (m_saved[i].isNull())
                qunsetenv(kVariables[i]);
            else
                qputenv(kVariables[i], m_saved[i]);
        }
        Endpoints::setMakerServer({});
    }

    // The order matters: m_saved is indexed in parallel with this array.
    static constexpr const char* kVariables[] = {"CLOAKLY_MAKER_URL",   "CLOAKLY_JUDGE_URL",      "CLOAKLY_UPDATES_URL",
                                                 "CLOAKLY_FORUM_URL",   "CLOAKLY_SMTP_HOST",      "CLOAKLY_SUPPORT_MAILBOX",
                                                 "CLOAKLY_PROXY_LIST_URL"};
    std::vector<QByteArray> m_saved;
};

// A snapshot of all seven addresses. The defaulted == lets EXPECT_EQ compare them all at once.
struct Addresses {
    QString site, judge, updates, forum, proxyList, mailHost, mailbox;
    bool operator==(const Addresses&) const = default;
};

// The order of the call list must match the member order in Addresses.
Addresses current()
{
    return {Endpoints::makerWebSite(), Endpoints::remoteJudgeUrl(), Endpoints::updatesUrl(), Endpoints::forumPage(),
            Endpoints::proxyListUrl(), Endpoints::mailServerHost(), Endpoints::supportMailbox()};
}

// GoogleTest calls this to print an Addresses value when a comparison fails.
void PrintTo(const Addresses& a, std::ostream* os)
{
    *os << QStringList{a.site, a.judge, a.updates, a.forum, a.proxyList, a.mailHost, a.mailbox}.join(" | ").toStdString();
}

} // namespace

// Nobody's server by default; the setting moves every address the maker's
// server gives, the environment wins over it, and an address of its own wins
// over both.
TEST_F(EndpointsTest, EveryMakerAddressFollowsOneSetting)
{
    // The .invalid domain can never resolve, so the default points at no real server.
    const Addresses nobody{"http://cloakly.invalid/",
                           "http://cloakly.invalid/proxycheck/proxyjudge.cgi",
                           "http://cloakly.invalid/updates/",
                           "http://cloakly.invalid/forum/index.php",
                           "http://cloakly.invalid/proxylist/anonymous.txt",
                           "cloakly.invalid",
                           "support@cloakly.invalid"};
    EXPECT_EQ(current(), nobody);

    Endpoints::setMakerServer(QStringLiteral(" http://www.maker.test:8080/ "));
    EXPECT_EQ(current(), (Addresses{"http://www.maker.test:8080/",
                                    "http://www.maker.test:8080/proxycheck/proxyjudge.cgi",
                                    "http://www.maker.test:8080/updates/",
                                    "http://www.maker.test:8080/forum/index.php",
                                    "http://www.maker.test:8080/proxylist/anonymous.txt",
                                    "www.maker.test",
                                    "support@maker.test"}));

    // The environment URL beats the setting, and the mail host follows it too: it comes out as
    // 127.0.0.1.
    qputenv("CLOAKLY_MAKER_URL", "https://127.0.0.1:9/");
    EXPECT_EQ(Endpoints::remoteJudgeUrl(), "https://127.0.0.1:9/proxycheck/proxyjudge.cgi");
    qputenv("CLOAKLY_JUDGE_URL", "http://127.0.0.2/judge");
    qputenv("CLOAKLY_UPDATES_URL", "http://127.0.0.2/u");
    EXPECT_EQ(Endpoints::remoteJudgeUrl(), "http://127.0.0.2/judge");
    // A missing trailing slash is added to the updates URL.
    EXPECT_EQ(Endpoints::updatesUrl(), "http://127.0.0.2/u/");
    EXPECT_EQ(Endpoints::mailServerHost(), "127.0.0.1");

    // Text that names no server leaves the default in force.
    qunsetenv("CLOAKLY_MAKER_URL");
    qunsetenv("CLOAKLY_JUDGE_URL");
    qunsetenv("CLOAKLY_UPDATES_URL");
    // These inputs have no scheme, an unsupported scheme, no host, or a space in the host. Each of
    // them is rejected.
    for (const char* unusable : {"", "maker.test", "ftp://maker.test/", "http://", "javascript:alert(1)", "http://a b/"}) {
        SCOPED_TRACE(unusable);
        Endpoints::setMakerServer(QString::fromLatin1(unusable));
        EXPECT_EQ(current(), nobody);
    }
}

// The key is read at start-up into Endpoints and written back as it was read.
TEST_F(EndpointsTest, TheSettingIsReadAtStartAndWrittenBackAsRead)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Program.Cfg");
    // Each load writes the file, then reads it through a fresh Settings. The folder mapper passes
    // paths through unchanged.
    const auto load = [&](const QByteArray& file) {
        writeFile(path, file);
        Settings settings;
        settings.load(ConfigStore(path), [](const QString& folder) { return folder; });
        return settings;
    };
    // Picks the MakerServer entry out of what Settings would save.
    const auto written = [](const Settings& settings) {
        for (const ConfigStore::Entry& e : settings.entriesToWrite()) {
            if (e.section == "Program Setup" && e.key == "MakerServer")
                return e.value;
        }
        return QStringLiteral("(not written)");
    };

    const Settings own = load("[Program Setup]\r\nMakerServer=http://updates.example.org:8080/\r\n");
    EXPECT_EQ(Endpoints::remoteJudgeUrl(), "http://updates.example.org:8080/proxycheck/proxyjudge.cgi");
    EXPECT_EQ(written(own), "http://updates.example.org:8080/");

    const Settings none = load("[Program Setup]\r\nStayOnTop=1\r\n");
    EXPECT_EQ(Endpoints::updatesUrl(), "http://cloakly.invalid/updates/");
    // With no key in the file, the default server is written out.
    EXPECT_EQ(written(none), "http://cloakly.invalid/");

    const Settings odd = load("[Program Setup]\r\nMakerServer=not a server\r\n");
    EXPECT_EQ(Endpoints::makerWebSite(), "http://cloakly.invalid/");
    // Unusable text is written back as read, even though Endpoints ignores it.
    EXPECT_EQ(written(odd), "not a server");
}
