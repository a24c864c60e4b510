#include "platform/InternetOptions.h"
#include "platform/KeyFile.h"
#include "platform/Registry.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace cloakly;
using cloakly::test::writeFile;

namespace {

void makeProgram(const QString& path, const QByteArray& applicationIni = {})
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    writeFile(path, "#!/bin/sh\n");
    QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ExeOwner);
    if (!applicationIni.isEmpty())
        writeFile(QFileInfo(path).absolutePath() + "/application.ini", applicationIni);
}

// Keys from the file answer without regard to case; the Netscape key lists the
// Mozilla browsers on PATH once each, with the version their application.ini gives.
TEST(Registry, FileKeysAndTheBrowsersOnPath)
{
    QTemporaryDir dir;
    writeFile(dir.filePath("registry.ini"),
              "[Software\\Microsoft\\Internet Explorer]\r\nVersion = 6.0.2900.2180\r\nBuild=62900\r\n"
              "[Software\\Netscape\\Netscape 4]\r\nbinary\x01\xff junk\r\nCurrentVersion=4.8\r\n");
    const QString bin = dir.filePath("bin");
    makeProgram(dir.filePath("lib/firefox-esr/firefox-esr"),
                "[App]\nVendor=Mozilla\nName=Firefox\nVersion=115.6.0esr\nBuildID=20231211\n");
    QDir().mkpath(bin);
    ASSERT_TRUE(QFile::link(dir.filePath("lib/firefox-esr/firefox-esr"), bin + "/firefox-esr"));
    ASSERT_TRUE(QFile::link(bin + "/firefox-esr", bin + "/firefox"));  // the same browser twice
    makeProgram(bin + "/seamonkey");                                     // a script, no application.ini
    makeProgram(dir.filePath("later/librewolf"), "[App]\nName=LibreWolf\n");  // no version

    const Registry registry(dir.path(), {bin, dir.filePath("later")});
    EXPECT_TRUE(registry.keyExists("SOFTWARE\\microsoft"));
    EXPECT_TRUE(registry.keyExists("\\Software\\Microsoft\\Internet Explorer\\"));
    EXPECT_FALSE(registry.keyExists("Software\\Micro"));
    EXPECT_EQ(registry.readText("software\\microsoft\\internet explorer", "version"), "6.0.2900.2180");
    EXPECT_FALSE(registry.valueExists("Software\\Microsoft\\Internet Explorer", "IVer"));
    EXPECT_EQ(registry.subKeys("Software"), QStringList({"Microsoft", "Netscape"}));
    EXPECT_EQ(registry.subKeys("Software\\Netscape"), QStringList({"Netscape 4", "firefox"}));
    EXPECT_EQ(registry.readText("Software\\Netscape\\firefox", "CurrentVersion"), "115.6.0esr (Firefox)");

    // Nothing on PATH and no file: no Netscape key at all.
    QTemporaryDir empty;
    EXPECT_FALSE(Registry(empty.path(), {empty.path()}).keyExists("Software\\Netscape"));
}

TEST(InternetOptions, ConnectionsAreSetOneOptionAtATimeAndForgotten)
{
    QTemporaryDir dir;
    InternetOptions options(dir.filePath("platform"));
    EXPECT_FALSE(options.query("LAN"));
    ASSERT_TRUE(options.setProxyServer("", "127.0.0.1:8080"));
    ASSERT_TRUE(options.setFlags("Work\nDial", InternetOptions::kProxyTypeProxy));  // a line break stays in its line
    EXPECT_EQ(options.query("LAN")->flags, InternetOptions::kProxyTypeDirect);
    EXPECT_EQ(options.query("lan")->proxyServer, "127.0.0.1:8080");
    EXPECT_EQ(options.query("Work Dial")->flags, InternetOptions::kProxyTypeProxy);
    ASSERT_TRUE(options.remove("LAN"));
    ASSERT_TRUE(options.remove("Work Dial"));
    EXPECT_FALSE(options.query("LAN"));
    EXPECT_FALSE(QFile::exists(dir.filePath("platform/internet-options.ini")));
}

} // namespace
