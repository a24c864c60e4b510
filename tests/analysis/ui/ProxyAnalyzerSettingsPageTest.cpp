/*
 * Tests the proxy-analyzer settings page, both inside the full setup sheet and alone in a bare
 * host widget. The fixture builds a config store in a temporary directory, the setup sheet, and
 * the page on the sheet's analyzer page. Tests that need stored values write the store first, then
 * bind the page to a Settings object, then load. That way the load reaches the page's controls,
 * and entriesToWrite shows what would be saved. The checks cover captions, which controls each
 * switch enables, mutually exclusive judge choices, inverted warning flags, clamping of stored
 * limits, and target defaults taken from the environment.
 */
#include "analysis/ui/ProxyAnalyzerSettingsPage.h"
#include "core/ConfigStore.h"
#include "core/Endpoints.h"
#include "core/Settings.h"
#include "core/ui/ProgramSetupSheet.h"

#include "support/TestSupport.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>

using namespace cloakly;
using namespace cloakly::sections;

namespace {

// Sets (or, given a null value, removes) a variable for one test and puts the
// old state back.
class EnvOverride {
public:
    // The presence flag and the old value are read before anything changes, so the destructor can
    // tell a variable that was unset from one that held an empty value.
    EnvOverride(const char* name, const QByteArray& value)
        : m_name(name)
        , m_had(qEnvironmentVariableIsSet(name))
        , m_old(qgetenv(name))
    {
        // Only a null QByteArray, such as a default-constructed one, removes the variable; an
        // empty but non-null value is set as given.
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    ~EnvOverride()
    {
        // The restore goes by the recorded flag, not by whether m_old is empty, so a variable that
        // existed with an empty value comes back as set.
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    // Only the pointer is kept, so the name must outlive the override; the string literals passed
    // in the tests do.
    const char* m_name;
    bool m_had;
    QByteArray m_old;
};

// Lookup handed to Settings::load that returns a null QString for any argument, so the load draws
// only on the store.
QString noProfile(const QString&)
{
    return {};
}

// The page inside the real setup sheet, as the program composes it.
struct ProxyAnalyzerSettingsPageTest : ::testing::Test {
    QTemporaryDir dir;
    ConfigStore store{dir.filePath(QStringLiteral("Program.Cfg"))};
    ProgramSetupSheet sheet;
    // Found by object name during member initialisation, which follows declaration order: the
    // sheet exists before this lookup, and this lookup happens before the page is built on it.
    QWidget* sheetPage = sheet.findChild<QWidget*>(QStringLiteral("ProxyAnalyzerSheet"));
    ProxyAnalyzerSettingsPage page{sheetPage, store};
    Settings settings;

    // Binds before loading, so the load pushes the stored values into the page's controls.
    void bindAndLoad()
    {
        page.bindSettings(settings);
        settings.load(store, noProfile);
    }
    // Scans the entries the settings would write and returns the first match. The marker makes a
    // missing key fail its comparison with a readable value rather than match an empty string.
    QString written(const char* section, const char* key) const
    {
        for (const ConfigStore::Entry& e : settings.entriesToWrite()) {
            if (e.section == QLatin1String(section) && e.key == QLatin1String(key))
                return e.value;
        }
        return QStringLiteral("<not written>");
    }
};

// Each analyzer switch must occur exactly once across the whole sheet with its exact caption. The
// field controls must sit on the analyzer page.
TEST_F(ProxyAnalyzerSettingsPageTest, ControlsStandOnThePageOnceEachWithTheirCaptions)
{
    const struct {
        const char* name;
        const char* caption;
    } kControls[] = {
        {"cbAnalyzeForHTTP", "Analyze proxies for http requests!"},
        {"cbUseLocalServer", "Use Cloakly web server for test!"},
        {"cbUseRemoteServer", "Use Kestrune web server for test!"},
        {"cbUseThirdParty", "Use third-party web site for test!"},
        {"cbAnalyzeForSSL", "Analyze proxies for HTTPS (SSL) requests!"},
        {"cbAnalyzeForTunneling", "Analyze proxies for HTTP Tunneling requests!"},
        {"cbShowAnalyzeOverCloaklyFailMessage", "Show warning message when analyze (over Cloakly) process is fail!"},
        {"cbShowAnalyzeOverKestruneFailMessage", "Show warning message when analyze (over Kestrune) process is fail!"},
    };
    for (const auto& c : kControls) {
        SCOPED_TRACE(c.name);
        // Once in the whole sheet: the warning boxes are shared with the
        // message settings rather than duplicated.
        const auto found = sheet.findChildren<QAbstractButton*>(QLatin1String(c.name));
        // The ASSERT ends the test at the first missing or duplicated control, before found[0]
        // could be read out of range.
        ASSERT_EQ(found.size(), 1);
        EXPECT_EQ(found[0]->text(), QLatin1String(c.caption));
    }
    // Unlike the buttons above, these are searched only under the analyzer page.
    for (const char* name : {"MaxProxyAnalyzerThreadEdit", "ProxyTimeoutEdit", "ThirdPartyURLEdit", "SSLTestPageEdit",
                             "TunnelingTestPageEdit", "SSLTestLabel", "TunnelingPageLabel"})
        EXPECT_NE(sheetPage->findChild<QWidget*>(QLatin1String(name)), nullptr) << name;
    EXPECT_EQ(page.SSLTestLabel->text(), QStringLiteral("Test Page URL (Address:Port)"));
    EXPECT_EQ(page.TunnelingPageLabel->text(), QStringLiteral("Test Server Address (Address:Port)"));
    // Pointer equality shows the page uses the very box the sheet holds.
    EXPECT_EQ(page.cbShowAnalyzeOverCloaklyFailMessage,
              sheet.findChild<QCheckBox*>(QStringLiteral("cbShowAnalyzeOverCloaklyFailMessage")));
}

// Calling a switch's handler, directly or through a click, must set only that switch's followers
// and leave every other switch's followers as they were.
TEST_F(ProxyAnalyzerSettingsPageTest, EachSwitchEnablesExactlyItsOwnControls)
{
    using Page = ProxyAnalyzerSettingsPage;
    // Sets a switch without running its connected handler.
    auto quietly = [](QAbstractButton* box) {
        // The blocker keeps the box's connected handler from running, so followers change only
        // when the test calls the handler itself.
        return [box](bool on) {
            const QSignalBlocker block(box);
            box->setChecked(on);
        };
    };
    // Per case: set puts the switch in a state quietly, handler is the member to call, a click on
    // clickOn or clickOff turns the switch on or off, and followers are the controls it enables.
    const struct {
        const char* name;
        std::function<void(bool)> set;
        void (Page::*handler)();
        QAbstractButton* clickOn;
        QAbstractButton* clickOff;
        QList<QWidget*> followers;
    } kCases[] = {
        {"http", quietly(page.cbAnalyzeForHTTP), &Page::cbAnalyzeForHTTPClick, page.cbAnalyzeForHTTP,
         page.cbAnalyzeForHTTP, {page.cbUseLocalServer, page.cbUseRemoteServer, page.cbUseThirdParty}},
        {"third party",
         [this](bool on) {
             // Third party is turned off by checking the remote choice, as the exclusion between
             // judge choices clears it. Only the third-party box's signals are blocked here.
             const QSignalBlocker block(page.cbUseThirdParty);
             (on ? page.cbUseThirdParty : page.cbUseRemoteServer)->setChecked(true);
         },
         &Page::cbUseThirdPartyClick, page.cbUseThirdParty, page.cbUseLocalServer, {page.ThirdPartyURLEdit}},
        {"ssl", quietly(page.cbAnalyzeForSSL), &Page::cbAnalyzeForSSLClick, page.cbAnalyzeForSSL, page.cbAnalyzeForSSL,
         {page.SSLTestLabel, page.SSLTestPageEdit}},
        {"tunnelling", quietly(page.cbAnalyzeForTunneling), &Page::cbAnalyzeForTunnelingClick,
         page.cbAnalyzeForTunneling, page.cbAnalyzeForTunneling, {page.TunnelingPageLabel, page.TunnelingTestPageEdit}},
    };
    // The enabled state of every other switch's controls.
    auto othersState = [&](const auto& current) {
        QList<bool> states;
        for (const auto& other : kCases) {
            // Entries are told apart by address, since the table rows have no equality operator.
            if (&other != &current) {
                for (QWidget* w : other.followers)
                    states << w->isEnabled();
            }
        }
        return states;
    };
    auto expectFollowers = [](const QList<QWidget*>& followers, bool on) {
        for (QWidget* w : followers)
            EXPECT_EQ(w->isEnabled(), on) << w->objectName().toStdString();
    };

    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // Going on, off and on again checks both directions, so a handler that only ever enables,
        // or only ever disables, fails.
        for (bool on : {true, false, true}) {
            c.set(on);
            // The snapshot is taken after the switch is set but before the handler runs, so any
            // change it makes to others shows up.
            const QList<bool> others = othersState(c);
            (page.*c.handler)();
            expectFollowers(c.followers, on);
            EXPECT_EQ(othersState(c), others);
        }
        // A click runs the handler through its connection. Each case ends
        // switched on, so the judge buttons stay clickable for the next.
        c.clickOff->click();
        // For http and the two analyze boxes, clickOn and clickOff are the same box, and each
        // click toggles it.
        expectFollowers(c.followers, false);
        c.clickOn->click();
        expectFollowers(c.followers, true);
    }

    // The activation runs all four once, after the switches were read.
    for (const auto& c : kCases)
        c.set(false);
    // With every switch quietly off, any follower left enabled would mean this call skipped that
    // switch's handler.
    page.applyOptions();
    for (const auto& c : kCases)
        expectFollowers(c.followers, false);
}

TEST_F(ProxyAnalyzerSettingsPageTest, JudgeChoicesExcludeEachOtherAndLoadFromTheirKeys)
{
    page.cbUseRemoteServer->click();
    EXPECT_TRUE(page.cbUseRemoteServer->isChecked());
    EXPECT_FALSE(page.cbUseLocalServer->isChecked());
    page.cbUseThirdParty->click();
    EXPECT_FALSE(page.cbUseRemoteServer->isChecked());
    EXPECT_FALSE(page.cbUseLocalServer->isChecked());

    // Written before bindAndLoad, so the load reads these values; the URL key lives under the
    // browser section, not program setup.
    store.writeBool(QLatin1String(ProgramSetup), QStringLiteral("UseLocalServer"), false);
    store.writeBool(QLatin1String(ProgramSetup), QStringLiteral("UseRemoteServer"), true);
    store.writeBool(QLatin1String(ProgramSetup), QStringLiteral("UseThirdParty"), false);
    store.writeBool(QLatin1String(ProgramSetup), QStringLiteral("AnalyzeForSSL"), false);
    store.writeText(QLatin1String(BrowserSetup), QStringLiteral("ThirdPartyURL"),
                    QStringLiteral("http://127.0.0.1:9/j"));
    bindAndLoad();
    EXPECT_TRUE(page.cbUseRemoteServer->isChecked());
    EXPECT_FALSE(page.cbUseLocalServer->isChecked());
    EXPECT_FALSE(page.cbUseThirdParty->isChecked());
    // The edit is disabled because third party is off after the load, yet it still holds the
    // stored URL.
    EXPECT_FALSE(page.ThirdPartyURLEdit->isEnabled());
    EXPECT_EQ(page.ThirdPartyURLEdit->text(), QStringLiteral("http://127.0.0.1:9/j"));
    // AnalyzeForSSL stored false leaves the SSL edit disabled, so loading also applies the
    // switches' enabling.
    EXPECT_FALSE(page.SSLTestPageEdit->isEnabled());

    // Each choice is written back under its own key.
    page.cbUseLocalServer->click();
    // One click on local writes all three judge keys as "1"/"0" text and keeps the loaded SSL
    // value.
    EXPECT_EQ(written(ProgramSetup, "UseLocalServer"), QStringLiteral("1"));
    EXPECT_EQ(written(ProgramSetup, "UseRemoteServer"), QStringLiteral("0"));
    EXPECT_EQ(written(ProgramSetup, "UseThirdParty"), QStringLiteral("0"));
    EXPECT_EQ(written(ProgramSetup, "AnalyzeForSSL"), QStringLiteral("0"));
}

// A checked box means "show", while the store keeps a don't-show-again flag, so each box is the
// inverse of its flag.
TEST_F(ProxyAnalyzerSettingsPageTest, WarningBoxesShowTheFlagsInvertedAndWriteThemAtOnce)
{
    SetDontShowAgain(store, QStringLiteral("OverCloaklyMessage"), true);
    page.loadMessageBoxes();
    EXPECT_FALSE(page.cbShowAnalyzeOverCloaklyFailMessage->isChecked());
    // No flag was stored for this box, so it shows checked.
    EXPECT_TRUE(page.cbShowAnalyzeOverKestruneFailMessage->isChecked());
    // Showing the stored state writes nothing.
    const QString absent = QStringLiteral("absent");
    // readText returns the given default only when the key is missing, so getting "absent" back
    // proves the load wrote nothing.
    EXPECT_EQ(store.readText(QLatin1String(MessagesSetup), QStringLiteral("OverKestruneMessage"), absent), absent);

    // Each click writes its flag straight into the store, with no settings save. Cloakly goes from
    // unchecked to checked, making the flag false. Kestrune goes from checked to unchecked, making
    // it true, then back to false.
    page.cbShowAnalyzeOverCloaklyFailMessage->click();
    EXPECT_FALSE(DontShowAgain(store, QStringLiteral("OverCloaklyMessage")));
    page.cbShowAnalyzeOverKestruneFailMessage->click();
    EXPECT_TRUE(DontShowAgain(store, QStringLiteral("OverKestruneMessage")));
    page.cbShowAnalyzeOverKestruneFailMessage->click();
    EXPECT_FALSE(DontShowAgain(store, QStringLiteral("OverKestruneMessage")));
}

// With no sheet around it, the page creates a single warning box of its own in the host. It starts
// checked because no flag is stored, and one click stores the flag as true.
TEST(ProxyAnalyzerSettingsPageAlone, BuildsItsOwnWarningBoxesWhenTheSheetHasNone)
{
    QTemporaryDir dir;
    ConfigStore store(dir.filePath(QStringLiteral("Program.Cfg")));
    QWidget host;
    new QVBoxLayout(&host);
    ProxyAnalyzerSettingsPage page(&host, store);
    ASSERT_EQ(host.findChildren<QCheckBox*>(QStringLiteral("cbShowAnalyzeOverKestruneFailMessage")).size(), 1);
    EXPECT_EQ(page.cbShowAnalyzeOverKestruneFailMessage->text(),
              QStringLiteral("Show warning message when analyze (over Kestrune) process is fail!"));
    EXPECT_TRUE(page.cbShowAnalyzeOverKestruneFailMessage->isChecked());
    page.cbShowAnalyzeOverKestruneFailMessage->click();
    EXPECT_TRUE(DontShowAgain(store, QStringLiteral("OverKestruneMessage")));
}

TEST_F(ProxyAnalyzerSettingsPageTest, StoredLimitsAreBroughtIntoRange)
{
    // Bound, the page shows the file's default at once: an early shutdown stores 20.
    page.bindSettings(settings);
    // The value is already 20 right after binding, before any load has run.
    EXPECT_EQ(page.timeoutSeconds(), 20);
    settings.load(store, noProfile);
    EXPECT_EQ(page.timeoutSeconds(), 20);
    EXPECT_EQ(page.maxWorkers(), 20);

    // The worked rows imply a worker range of 1..500 and a timeout range of 1..600. Stored 0 and
    // -5 both become 1. Stored 9999 becomes 500 workers and a 600 s timeout. Stored 550 is capped
    // to 500 workers but stays 550 as a timeout. Stored 7 is kept as is.
    const struct {
        int stored;
        int workers;
        int timeout;
    } kCases[] = {{0, 1, 1}, {-5, 1, 1}, {9999, 500, 600}, {550, 500, 550}, {7, 7, 7}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.stored);
        // The same number goes to both keys, so one row checks both ranges.
        store.writeInteger(QLatin1String(ProxySetup), QStringLiteral("MaxProxyAnalyzerThread"), c.stored);
        store.writeInteger(QLatin1String(ProxySetup), QStringLiteral("ProxyTimeout"), c.stored);
        settings.load(store, noProfile);
        EXPECT_EQ(page.maxWorkers(), c.workers);
        EXPECT_EQ(page.timeoutSeconds(), c.timeout);
        // The spin box shows the clamped value too, not the stored one.
        EXPECT_EQ(page.ProxyTimeoutEdit->value(), c.timeout);
        // The value written back is the one in use.
        EXPECT_EQ(written(ProxySetup, "MaxProxyAnalyzerThread"), QString::number(c.workers));
        EXPECT_EQ(written(ProxySetup, "ProxyTimeout"), QString::number(c.timeout));
    }
}

// The endpoint getters read two environment variables and fall back to built-in targets when those
// are unset.
TEST(AnalyzerTestTargets, DefaultToTheUsualServersAndFollowTheEnvironment)
{
    {
        // A null value removes the variable only inside this block; the closing brace restores the
        // earlier state before the second pair sets values.
        const EnvOverride ssl("CLOAKLY_SSL_TEST_PAGE", QByteArray());
        const EnvOverride tunnel("CLOAKLY_TUNNEL_TEST_PAGE", QByteArray());
        EXPECT_EQ(Endpoints::sslTestPage(), QStringLiteral("accounts.google.com:443"));
        EXPECT_EQ(Endpoints::tunnelTestPage(), QStringLiteral("irc.libera.chat:6667"));
    }
    // These overrides last to the end of the test, so the page built below sees them.
    const EnvOverride ssl("CLOAKLY_SSL_TEST_PAGE", "127.0.0.1:4443");
    const EnvOverride tunnel("CLOAKLY_TUNNEL_TEST_PAGE", "127.0.0.1:6667");
    EXPECT_EQ(Endpoints::sslTestPage(), QStringLiteral("127.0.0.1:4443"));
    EXPECT_EQ(Endpoints::tunnelTestPage(), QStringLiteral("127.0.0.1:6667"));

    // The settings take them as defaults of keys missing from the file; a stored
    // target wins.
    QTemporaryDir dir;
    ConfigStore store(dir.filePath(QStringLiteral("Program.Cfg")));
    // Only the tunnel target is stored; the SSL key stays missing.
    store.writeText(QLatin1String(ProgramSetup), QStringLiteral("TunnelingTestPage"), QStringLiteral("127.0.0.2:7000"));
    QWidget host;
    new QVBoxLayout(&host);
    ProxyAnalyzerSettingsPage page(&host, store);
    Settings settings;
    page.bindSettings(settings);
    // Once bound and before any load, both edits show the environment's targets.
    EXPECT_EQ(page.SSLTestPageEdit->text(), QStringLiteral("127.0.0.1:4443"));
    EXPECT_EQ(page.TunnelingTestPageEdit->text(), QStringLiteral("127.0.0.1:6667"));
    settings.load(store, noProfile);
    EXPECT_EQ(page.SSLTestPageEdit->text(), QStringLiteral("127.0.0.1:4443"));
    // After the load, the stored tunnel target wins, while SSL keeps the environment default
    // because its key is absent.
    EXPECT_EQ(page.TunnelingTestPageEdit->text(), QStringLiteral("127.0.0.2:7000"));
    // The settings themselves hold the environment default for the missing SSL key, not just the
    // edit.
    EXPECT_EQ(settings.text(ProgramSetup, "SSLTestPage"), QStringLiteral("127.0.0.1:4443"));
}

} // namespace
