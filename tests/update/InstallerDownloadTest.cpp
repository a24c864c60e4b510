/*
 * Tests InstallerDownload against a local OriginServer that serves scripted HTTP/1.0 replies for
 * the installer path and for the same path with ".sha256" added. Each test sets its replies first
 * and then runs one download through run(), which starts it and waits for the finished signal
 * before handing back the Result. The checks cover the final path, contents and permissions, the
 * order of the two requests, and the rule that no final file and no ".part" survive any failure.
 * They also cover the size cap, an abort from inside a progress handler, and how taken names and
 * symbolic links in the target folder are treated.
 */
#include "net/HttpClient.h"
#include "update/InstallerDownload.h"

#include "support/OriginServer.h"
#include "support/TestSupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace cloakly;
using cloakly::test::OriginServer;
using cloakly::test::readFile;
using cloakly::test::writeFile;

namespace {

const QString kName = "cloakly_2.1.0_amd64.deb";
const QByteArray kPath = "/updates/cloakly_2.1.0_amd64.deb";

// Builds 307200 bytes (300 KiB) of a fixed pattern with values 0 to 250. Any truncation or changed
// byte therefore changes the SHA-256 and the readFile comparison.
QByteArray installerBytes()
{
    QByteArray bytes;
    for (int i = 0; i < 300 * 1024; ++i)
        bytes += char(i * 7 % 251);
    return bytes;
}

// Wraps a body in a minimal HTTP/1.0 reply whose Content-Length equals the body size, so the
// client can tell a whole body from one cut short. For example, answer("no", "404 Not Found")
// gives a 2-byte body with status 404.
QByteArray answer(const QByteArray& body, const QByteArray& status = "200 OK")
{
    return "HTTP/1.0 " + status + "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

// Produces one sha256sum text-mode line: 64 lowercase hex digits, two spaces, the name, and a
// newline. Passing another name gives a line that does not belong to the requested installer.
QByteArray sumLine(const QByteArray& bytes, const QString& name = kName)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex() + "  " + name.toLatin1() + "\n";
}

class InstallerDownloadTest : public ::testing::Test {
protected:
    // The base ends in "/updates/", and the download appends the installer name to it, which lands
    // on kPath on the server.
    QString updatesUrl() const { return QString::fromLatin1("http://" + origin.hostPort() + "/updates/"); }
    // Connects to finished before start so that an early emission is still caught, then waits up
    // to 20 s. The disconnect matters in loops: without it, a later run() would also write into
    // this call's dead local. value_or turns a timeout into a default Result, so the failed EXPECT
    // is reported instead of a throw from value().
    InstallerDownload::Result run(const QString& name = kName)
    {
        std::optional<InstallerDownload::Result> result;
        QObject::connect(&download, &InstallerDownload::finished, &download,
                         [&](const InstallerDownload::Result& r) { result = r; });
        download.start(updatesUrl(), name, folder());
        EXPECT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 20000));
        QObject::disconnect(&download, &InstallerDownload::finished, &download, nullptr);
        return result.value_or(InstallerDownload::Result{});
    }
    // The fixture never creates this folder, or its "home" parent, so the download has to create
    // both.
    QString folder() const { return m_dir.filePath("home/Downloads"); }
    QStringList files() const
    {
        // Hidden and system entries are listed too, so a leftover ".part" or dot-file is counted.
        // Sorting by name keeps the comparison stable.
        return QDir(folder()).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    }

    // Declaration order matters. download holds a reference to client, so client must be built
    // before it and destroyed after it.
    QTemporaryDir m_dir;
    OriginServer origin;
    HttpClient client;
    InstallerDownload download{client};
    const QByteArray bytes = installerBytes();
};

} // namespace

TEST_F(InstallerDownloadTest, AVerifiedDownloadIsRenamedIntoPlace)
{
    // The installer and its checksum file are both served, with the checksum matching the bytes.
    origin.setReply(kPath, {{answer(bytes)}});
    origin.setReply(kPath + ".sha256", {{answer(sumLine(bytes))}});
    qint64 lastLength = 0;
    qint64 lastReceived = 0;
    // progress carries (announced length, bytes received so far). Both stored values must end at
    // the full size, so the last report comes only after the last byte arrives.
    QObject::connect(&download, &InstallerDownload::progress, &download, [&](qint64 length, qint64 received) {
        lastLength = length;
        lastReceived = received;
    });

    const InstallerDownload::Result r = run();  // the folder does not exist yet
    ASSERT_TRUE(r.ok) << r.reason.toStdString();
    EXPECT_TRUE(r.verified);
    EXPECT_EQ(r.path, QDir(folder()).filePath(kName));
    EXPECT_EQ(readFile(r.path), bytes);
    EXPECT_EQ(files(), QStringList{kName});  // no ".part" left
    // The saved installer must carry no execute bit for owner, group or others.
    EXPECT_FALSE(QFile::permissions(r.path) & (QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther));
    EXPECT_EQ(lastLength, bytes.size());
    EXPECT_EQ(lastReceived, bytes.size());
    // Exactly two requests are made, installer first and checksum second.
    ASSERT_EQ(origin.requests().size(), 2);
    EXPECT_TRUE(origin.requests().at(0).startsWith(QByteArray("GET " + kPath + " HTTP/1.0\r\n")));
    EXPECT_TRUE(origin.requests().at(1).startsWith(QByteArray("GET " + kPath + ".sha256 HTTP/1.0\r\n")));
}

TEST_F(InstallerDownloadTest, WithoutAPublishedChecksumTheLengthDecides)
{
    origin.setReply(kPath, {{answer(bytes)}});  // the checksum gets the default 404
    const InstallerDownload::Result r = run();
    ASSERT_TRUE(r.ok) << r.reason.toStdString();
    // ok without verified: with no checksum, a body matching its Content-Length is accepted as it
    // is.
    EXPECT_FALSE(r.verified);
    EXPECT_EQ(readFile(r.path), bytes);
}

// Nothing may look complete after a failed check or transfer: no file under
// the final name and no ".part" left behind.
TEST_F(InstallerDownloadTest, EveryFailureLeavesNoFile)
{
    // installer and checksum are the scripted replies. reason is a fragment that must appear in
    // Result::reason.
    struct Case {
        const char* name;
        OriginServer::Reply installer;
        OriginServer::Reply checksum;
        const char* reason;
    };
    // Half of the whole reply, headers included, so the body stops far short of its announced
    // Content-Length. The cases below cover: a checksum for other bytes, a checksum line for
    // another name, a 500 and a truncated checksum file, cut installers, a 404, a 302 that must
    // not be followed, an announced 314572800 bytes (300 MiB, above the 256 MiB limit the reason
    // names), and an empty body.
    const QByteArray half = answer(bytes).left(answer(bytes).size() / 2);
    const Case cases[] = {
        {"wrong checksum", {{answer(bytes)}}, {{answer(sumLine("other bytes"))}}, "does not match"},
        {"checksum for another file", {{answer(bytes)}}, {{answer(sumLine(bytes, "other.deb"))}}, "no SHA-256"},
        {"checksum file fails", {{answer(bytes)}}, {{answer("oops", "500 Internal Server Error")}}, "checksum file"},
        {"checksum file cut short", {{answer(bytes)}}, {{"HTTP/1.0 200 OK\r\nContent-Length: 99\r\n\r\nab"}},
         "checksum file"},
        {"cut short", {{half}}, {}, "cut short"},
        {"cut short in pieces", {{half.left(1000), half.mid(1000)}, 5}, {}, "cut short"},
        {"not found", {{answer("no", "404 Not Found")}}, {}, "404"},
        {"redirected", {{"HTTP/1.0 302 Found\r\nLocation: /elsewhere\r\nContent-Length: 0\r\n\r\n"}}, {}, "302"},
        {"announced too large", {{"HTTP/1.0 200 OK\r\nContent-Length: 314572800\r\n\r\nMZ"}, 0, false}, {},
         "larger than 256 MiB"},
        {"empty", {{answer("")}}, {}, "empty"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        origin.setReply(kPath, c.installer);
        // Every case sets the ".sha256" path again, because the origin keeps replies across
        // iterations. Cases with no checksum get an explicit 404 so the previous case's reply is
        // not reused.
        origin.setReply(kPath + ".sha256", c.checksum.blocks.isEmpty() ? OriginServer::Reply{{answer("x", "404 Not Found")}}
                                                                        : c.checksum);
        const InstallerDownload::Result r = run();
        EXPECT_FALSE(r.ok);
        EXPECT_TRUE(r.reason.contains(QLatin1String(c.reason))) << r.reason.toStdString();
        // entryList of a folder that was never created is also empty, so this holds whether or not
        // the failure came before the folder was made.
        EXPECT_EQ(files(), QStringList());
    }
}

TEST_F(InstallerDownloadTest, AnEndlessAnswerStopsAtTheCap)
{
    // The cap is lowered to 64 KiB (65536 bytes). The server streams 64 blocks of 16 KiB with no
    // Content-Length, so only the running total of received bytes can stop the transfer.
    download.maxBytes = 64 * 1024;
    QList<QByteArray> blocks{"HTTP/1.0 200 OK\r\n\r\n"};
    for (int i = 0; i < 64; ++i)
        blocks << QByteArray(16 * 1024, 'x');  // a megabyte, no length announced
    origin.setReply(kPath, {blocks, 1, false});
    const InstallerDownload::Result r = run();
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.reason.contains("larger than")) << r.reason.toStdString();
    EXPECT_EQ(files(), QStringList());
}

TEST_F(InstallerDownloadTest, AnAbortMidWayLeavesNoFile)
{
    // The reply comes in two blocks, the first 2000 bytes long, so a progress report with received
    // > 0 arrives before the body is complete.
    origin.setReply(kPath, {{answer(bytes).left(2000), answer(bytes).mid(2000)}, 60000});
    std::optional<InstallerDownload::Result> result;
    QObject::connect(&download, &InstallerDownload::finished, &download,
                     [&](const InstallerDownload::Result& r) { result = r; });
    QObject::connect(&download, &InstallerDownload::progress, &download, [&](qint64, qint64 received) {
        // abort() is called from inside the download's own progress signal. finished must still
        // arrive afterwards with reason "aborted", and running() must be false.
        if (received > 0)
            download.abort();
    });
    download.start(updatesUrl(), kName, folder());
    ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 10000));
    EXPECT_FALSE(result->ok);
    EXPECT_EQ(result->reason, "aborted");
    EXPECT_FALSE(download.running());
    EXPECT_EQ(files(), QStringList());
}

// The user's files are never replaced, and links are neither followed nor replaced.
TEST_F(InstallerDownloadTest, TakesTheFirstFreeNameAndFollowsNoLink)
{
    origin.setReply(kPath, {{answer(bytes)}});
    // The folder is made beforehand here because the links and the user's file must be in place
    // before the run.
    QDir().mkpath(folder());
    const QString outside = m_dir.filePath("outside");
    QFile::link(outside + "/final", QDir(folder()).filePath(kName));         // a dangling link
    writeFile(QDir(folder()).filePath("cloakly_2.1.0_amd64 (1).deb"), "mine");  // the user's file
    QFile::link(outside + "/part", QDir(folder()).filePath(kName + ".part"));  // a stray ".part" link

    const InstallerDownload::Result r = run();
    ASSERT_TRUE(r.ok) << r.reason.toStdString();
    // kName is taken by a link and "(1)" by the user's file, so the first free number is 2. The
    // ".part" name, also a link, must not be written through.
    EXPECT_EQ(r.path, QDir(folder()).filePath("cloakly_2.1.0_amd64 (2).deb"));
    EXPECT_EQ(readFile(r.path), bytes);
    EXPECT_EQ(readFile(QDir(folder()).filePath("cloakly_2.1.0_amd64 (1).deb")), "mine");
    EXPECT_TRUE(QFileInfo(QDir(folder()).filePath(kName)).isSymLink());
    // Neither link may be followed: nothing may appear where the links point.
    EXPECT_FALSE(QFileInfo::exists(outside));
}

TEST_F(InstallerDownloadTest, NumberedNames)
{
    // With n = 0 the name is unchanged. Otherwise " (n)" goes before a double extension such as
    // ".tar.gz", dots inside the version ("2.1") stay before it, and a name with no dot gets the
    // number at its end.
    EXPECT_EQ(InstallerDownload::numberedName("a.deb", 0), "a.deb");
    EXPECT_EQ(InstallerDownload::numberedName("a.deb", 1), "a (1).deb");
    EXPECT_EQ(InstallerDownload::numberedName("a-2.1.tar.gz", 2), "a-2.1 (2).tar.gz");
    EXPECT_EQ(InstallerDownload::numberedName("setup", 3), "setup (3)");
}
