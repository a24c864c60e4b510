/*
 * Checks publishing an update and the server's command line. UpdatePublisher::publish is expected
 * to copy an installer into a folder, write its SHA-256 checksum file and the two version files in
 * a fixed landing order, and refuse bad input without touching the folder. The PublishTest fixture
 * writes a 200 KiB installer and a history text with mixed line ends into a temporary directory;
 * each test publishes into its "updates" subfolder, which does not exist until publish or the test
 * makes it. ServerCommand::parse is checked from a table, and the built server binary is run as a
 * child process for publish and serve.
 */
#include "server/ServerCommand.h"
#include "server/UpdatePublisher.h"

#include "update/UpdateFiles.h"
#include "support/TestSupport.h"

#include "ServerTestSupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <unistd.h>

using namespace cloakly;
using cloakly::test::readFile;
using cloakly::test::statusOf;
using cloakly::test::writeFile;

namespace {

// Used both as the source file name and as the published name; the history and checksum files must
// repeat it verbatim.
constexpr char kInstaller[] = "cloakly_2.1.0_amd64.deb";

class PublishTest : public ::testing::Test {
protected:
    // Runs before each test with a fresh m_dir, so every test starts from the same two source
    // files and no updates folder.
    void SetUp() override
    {
        writeFile(source(kInstaller), installer);
        writeFile(source("history.txt"), history);
    }
    // Source files sit directly in the temporary directory, beside the updates folder and never
    // inside it.
    QString source(const QString& name) const { return m_dir.filePath(name); }
    QString folder() const { return m_dir.filePath("updates"); }
    QString published(const QString& name) const { return folder() + '/' + name; }
    // Every file in the folder with its contents, links as where they point.
    QMap<QString, QByteArray> snapshot() const
    {
        QMap<QString, QByteArray> files;
        const QDir dir(folder());
        // Hidden and system entries are listed too, so a stray dot or temporary file left by a
        // failed publish changes the snapshot. A link is recorded by its target instead of read. A
        // missing folder gives an empty map.
        for (const QFileInfo& info : dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
            files.insert(info.fileName(), info.isSymLink() ? QByteArray("-> " + info.symLinkTarget().toUtf8()) : readFile(info.filePath()));
        return files;
    }

    // QTemporaryDir deletes itself and all it holds when the fixture is destroyed.
    QTemporaryDir m_dir;
    // 200 KiB plus a three-byte tail, so a copy that drops or pads the end fails the byte
    // comparison.
    const QByteArray installer = QByteArray(200 * 1024, 'i') + "end";
    // Mixed line ends, an empty line inside and none at the end.
    const QByteArray history = "Line one\nLine two\r\n\r\nLine four\rLast";
};

} // namespace

TEST_F(PublishTest, WritesTheInstallerItsChecksumAndTheVersionFiles)
{
    // The arguments are the folder, the version text, the installer path and an optional history
    // path. The folder does not exist yet, so publish must create it.
    const UpdatePublisher::Published result =
        UpdatePublisher::publish(folder(), "2.1.0", source(kInstaller), source("history.txt"));
    ASSERT_EQ(result.error, QString());
    // toHex gives the lowercase 64-character form that both the result and the checksum file must
    // carry.
    const QByteArray sha = QCryptographicHash::hash(installer, QCryptographicHash::Sha256).toHex();
    EXPECT_EQ(result.sha256, sha);

    EXPECT_TRUE(readFile(published(kInstaller)) == installer);
    EXPECT_EQ(readFile(published("ck_lastversion.txt")), "2.1.0");
    // Version line, installer name line, then the history with every line end (\n, \r\n or a lone
    // \r) turned into \r\n. The empty line is kept, and the unterminated last line gains a final
    // \r\n.
    EXPECT_EQ(readFile(published("ck_versionhistory.txt")),
              "2.1.0\r\ncloakly_2.1.0_amd64.deb\r\nLine one\r\nLine two\r\n\r\nLine four\r\nLast\r\n");
    const QByteArray checksum = readFile(published(QString(kInstaller) + ".sha256"));
    // This is sha256sum's text format: the hash, two spaces, the bare file name and a newline.
    EXPECT_EQ(checksum, QByteArray(sha + "  cloakly_2.1.0_amd64.deb\n"));
    // readChecksum yields the 32 raw bytes, hence fromHex on the expected side.
    EXPECT_EQ(UpdateFiles::readChecksum(checksum, QString::fromLatin1(kInstaller)), QByteArray::fromHex(sha));

    // sha256sum itself agrees, where it is installed.
    const QString sha256sum = QStandardPaths::findExecutable(QStringLiteral("sha256sum"));
    // Skipped when the tool is not on PATH, so the test does not depend on it.
    if (!sha256sum.isEmpty()) {
        QProcess check;
        // --check looks up the file named in the checksum file relative to the working directory,
        // which is why that is the folder. --strict turns a malformed line into a failure.
        check.setWorkingDirectory(folder());
        check.start(sha256sum, {QStringLiteral("--check"), QStringLiteral("--strict"), QString(kInstaller) + ".sha256"});
        // A 10 s bound, so a hang fails the test instead of blocking it.
        ASSERT_TRUE(check.waitForFinished(10000));
        EXPECT_EQ(check.exitCode(), 0) << check.readAllStandardError().toStdString();
    }

    // Without a history file: the two lines alone. A new version replaces the old.
    ASSERT_EQ(UpdatePublisher::publish(folder(), " 2.1.1\n", source(kInstaller)).error, QString());
    // The version text " 2.1.1\n" is published trimmed. With no history argument, the history file
    // holds only the version and installer lines. Both files are overwritten, not appended to.
    EXPECT_EQ(readFile(published("ck_versionhistory.txt")), "2.1.1\r\ncloakly_2.1.0_amd64.deb\r\n");
    EXPECT_EQ(readFile(published("ck_lastversion.txt")), "2.1.1");
}

// The version files are the last to land, so a client never reads a version
// before its installer and checksum are in place.
TEST_F(PublishTest, TheVersionFilesLandLast)
{
    // inotify can only watch a folder that already exists.
    ASSERT_TRUE(QDir().mkpath(folder()));
    // Non-blocking, so the single read below returns what is queued once publish has returned
    // instead of waiting for more.
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    // IN_MOVED_TO reports a file renamed into the folder, and IN_CLOSE_WRITE one written under its
    // name and closed. Either marks the moment a name becomes complete.
    ASSERT_GE(::inotify_add_watch(watch, QFile::encodeName(folder()).constData(), IN_MOVED_TO | IN_CLOSE_WRITE), 0);
    ASSERT_EQ(UpdatePublisher::publish(folder(), "2.1.0", source(kInstaller)).error, QString());

    QStringList landed;
    // alignas keeps the casts to inotify_event below aligned. The buffer is sized to take the
    // whole queue in one read.
    alignas(inotify_event) char buffer[64 * 1024];
    const ssize_t n = ::read(watch, buffer, sizeof buffer);
    ::close(watch);
    // Also fails on -1 with EAGAIN, which means no event was queued at all.
    ASSERT_GT(n, 0);
    for (ssize_t at = 0; at < n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        // len is 0 for events on the watched folder itself, which carry no name.
        const QString name = QFile::decodeName(event->len ? event->name : "");
        // A file is in place when its final name appears, by a rename or a write.
        if (QFile::exists(published(name)) && !landed.contains(name))
            landed << name;
        // Each record is the fixed header followed by len bytes of padded name.
        at += ssize_t(sizeof(inotify_event) + event->len);
    }
    // Installer first, then its checksum, then the history, and the last-version file at the very
    // end.
    EXPECT_EQ(landed, (QStringList{kInstaller, QString(kInstaller) + ".sha256", "ck_versionhistory.txt",
                                   "ck_lastversion.txt"}));
}

// Anything the program could not use is refused before a byte is written.
TEST_F(PublishTest, RefusesWhatTheProgramCouldNotUseAndWritesNothing)
{
    ASSERT_TRUE(QDir().mkpath(folder()));
    // A version already published, which every refused call must leave as it is.
    writeFile(published("ck_lastversion.txt"), "2.0.0");
    // These names have a blank, a leading dot, and a version file's own name; each case below
    // expects them refused.
    writeFile(source("setup 2.deb"), "x");
    writeFile(source(".hidden.deb"), "x");
    writeFile(source("ck_lastversion.txt"), "x");
    // 70 KiB of history, which the "history too large" case expects refused.
    writeFile(source("big.txt"), QByteArray(70 * 1024, 'h'));
    // Sparse: larger than the program downloads, without the disk space.
    writeFile(source("huge.deb"), {});
    // One byte past 256 MiB. resize makes it sparse, so it takes no disk space.
    ASSERT_TRUE(QFile::resize(source("huge.deb"), 256 * 1024 * 1024 + 1));
    // A directory with an installer's name.
    ASSERT_TRUE(QDir().mkpath(source("folder.deb")));

    struct Case {
        const char* name;
        QString version;
        QString installer;
        QString history;
    };
    // "2.1.0.0.1" has five parts where accepted versions have three or four. "2.1\n3" has text
    // after its line break, unlike the trailing newline the first test accepts after trimming.
    const Case cases[] = {
        {"not a version", "2.x", source(kInstaller), {}},
        {"five parts", "2.1.0.0.1", source(kInstaller), {}},
        {"empty version", "", source(kInstaller), {}},
        {"version with a line inside", "2.1\n3", source(kInstaller), {}},
        {"name with a blank", "2.1.0", source("setup 2.deb"), {}},
        {"hidden name", "2.1.0", source(".hidden.deb"), {}},
        {"a version file's name", "2.1.0", source("ck_lastversion.txt"), {}},
        {"no installer", "2.1.0", source("missing.deb"), {}},
        {"installer is a folder", "2.1.0", source("folder.deb"), {}},
        {"installer too large", "2.1.0", source("huge.deb"), {}},
        {"history too large", "2.1.0", source(kInstaller), source("big.txt")},
        {"history missing", "2.1.0", source(kInstaller), source("missing.txt")},
    };
    // Taken once: after every refusal the folder must hold exactly the same names and bytes,
    // including the earlier ck_lastversion.txt.
    const QMap<QString, QByteArray> before = snapshot();
    for (const Case& c : cases) {
        // Adds the case name to any failure reported in this iteration.
        SCOPED_TRACE(c.name);
        EXPECT_NE(UpdatePublisher::publish(folder(), c.version, c.installer, c.history).error, QString());
        EXPECT_EQ(snapshot(), before);
    }

    // A version file that is a link would be written through it, and never served.
    ASSERT_TRUE(QFile::remove(published("ck_lastversion.txt")));
    writeFile(source("elsewhere.txt"), "elsewhere");
    // ck_lastversion.txt becomes a link to a file outside the folder. Publish must refuse, leaving
    // both the link and the target's content as they were.
    ASSERT_TRUE(QFile::link(source("elsewhere.txt"), published("ck_lastversion.txt")));
    const QMap<QString, QByteArray> linked = snapshot();
    EXPECT_NE(UpdatePublisher::publish(folder(), "2.1.0", source(kInstaller)).error, QString());
    EXPECT_EQ(snapshot(), linked);
    EXPECT_EQ(readFile(source("elsewhere.txt")), "elsewhere");
}

TEST(ServerCommandTest, ReadsTheCommandLine)
{
    using Kind = ServerCommand::Kind;
    struct Case {
        const char* name;
        QStringList args;
        Kind kind;
        // Member defaults let the cases that list only a kind leave these out. They match what the
        // "defaults" case expects parse to fill in.
        QByteArray address = "0.0.0.0";
        quint16 port = 8080;
        bool log = false;
    };
    const Case cases[] = {
        {"defaults", {"serve", "--updates", "/srv/u"}, Kind::Serve},
        {"all", {"serve", "--listen", "127.0.0.3:80", "--updates", "/srv/u", "--log"}, Kind::Serve, "127.0.0.3", 80,
         true},
        {"any port", {"serve", "--listen", "127.0.0.1:0", "--updates", "u"}, Kind::Serve, "127.0.0.1", 0},
        {"no folder", {"serve", "--listen", "127.0.0.1:80"}, Kind::Invalid},
        {"no port", {"serve", "--listen", "127.0.0.1", "--updates", "u"}, Kind::Invalid},
        {"port too large", {"serve", "--listen", "127.0.0.1:65536", "--updates", "u"}, Kind::Invalid},
        {"signed port", {"serve", "--listen", "127.0.0.1:+80", "--updates", "u"}, Kind::Invalid},
        {"IPv6", {"serve", "--listen", "[::1]:80", "--updates", "u"}, Kind::Invalid},
        {"a name", {"serve", "--listen", "localhost:80", "--updates", "u"}, Kind::Invalid},
        {"short address", {"serve", "--listen", "127.1:80", "--updates", "u"}, Kind::Invalid},
        {"value missing", {"serve", "--updates"}, Kind::Invalid},
        {"unknown option", {"serve", "--updates", "u", "--verbose"}, Kind::Invalid},
        {"publish", {"publish", "f", "2.1", "i.deb", "h.txt"}, Kind::Publish},
        {"publish without history", {"publish", "f", "2.1", "i.deb"}, Kind::Publish},
        {"publish short", {"publish", "f", "2.1"}, Kind::Invalid},
        {"publish long", {"publish", "f", "2.1", "i", "h", "x"}, Kind::Invalid},
        {"help", {"--help"}, Kind::Help},
        {"nothing", {}, Kind::Invalid},
        {"unknown", {"run"}, Kind::Invalid},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ServerCommand command = ServerCommand::parse(c.args);
        ASSERT_EQ(command.kind, c.kind) << command.error.toStdString();
        // An error text is set exactly when the kind is Invalid; Help counts as valid.
        EXPECT_EQ(command.error.isEmpty(), c.kind != Kind::Invalid);
        // Address, port and log are only meaningful for Serve, so only those cases compare them.
        if (c.kind == Kind::Serve) {
            EXPECT_EQ(command.address, c.address);
            EXPECT_EQ(command.port, c.port);
            EXPECT_EQ(command.log, c.log);
        }
    }
    // Positional publish words map in order to folder, version, installer and history.
    const ServerCommand p = ServerCommand::parse({"publish", "f", "2.1", "i.deb", "h.txt"});
    EXPECT_EQ(QStringList({p.folder, p.version, p.installer, p.history}), QStringList({"f", "2.1", "i.deb", "h.txt"}));
}

// The program itself: publish reports a refusal, serve answers on the address
// it was given and logs only when asked.
TEST_F(PublishTest, TheProgramPublishesAndServes)
{
    QProcess refused;
    // The server binary's path comes from a macro defined at build time.
    refused.start(QStringLiteral(CLOAKLY_SERVER_BIN), {"publish", folder(), "2.x", source(kInstaller)});
    ASSERT_TRUE(refused.waitForFinished(10000));
    // A refused publish exits 1 with the reason on standard error, and the check below shows it
    // does not even create the folder.
    EXPECT_EQ(refused.exitCode(), 1);
    EXPECT_TRUE(refused.readAllStandardError().contains("\"2.x\" is not a version"));
    EXPECT_FALSE(QFile::exists(folder()));

    QProcess publish;
    publish.start(QStringLiteral(CLOAKLY_SERVER_BIN), {"publish", folder(), "2.1.0", source(kInstaller)});
    ASSERT_TRUE(publish.waitForFinished(10000));
    EXPECT_EQ(publish.exitCode(), 0) << publish.readAllStandardError().toStdString();

    QProcess usage;
    usage.start(QStringLiteral(CLOAKLY_SERVER_BIN), {"serve"});
    ASSERT_TRUE(usage.waitForFinished(10000));
    // A command line that does not parse exits 2, distinct from publish's refusal code 1.
    EXPECT_EQ(usage.exitCode(), 2);

    QProcess serve;
    // Port 0 lets the system pick a free port, which the server reports on standard error.
    serve.start(QStringLiteral(CLOAKLY_SERVER_BIN),
                {"serve", "--listen", "127.0.0.1:0", "--updates", folder(), "--log"});
    QByteArray err;
    quint16 port = 0;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // Standard error is accumulated across polls because the line can arrive in pieces.
            err += serve.readAllStandardError();
            const qsizetype at = err.indexOf("listening on 127.0.0.1:");
            if (at >= 0 && err.indexOf(',', at) > at)
                port = err.mid(at + 23, err.indexOf(',', at) - at - 23).toUShort();
            return port != 0;
        },
        10000))
        << err.toStdString();
    const QByteArray answer = test::exchangeWith(QStringLiteral("127.0.0.1"), port,
                                                 "GET /updates/ck_lastversion.txt HTTP/1.0\r\n\r\n");
    EXPECT_EQ(statusOf(answer), 200);
    // The head, a blank line, then exactly the published version bytes.
    EXPECT_TRUE(answer.endsWith("\r\n\r\n2.1.0"));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            err += serve.readAllStandardError();
            // With --log, each request adds a line ending in the client address, the path and the
            // status.
            return err.contains(" 127.0.0.1 /updates/ck_lastversion.txt 200\n");
        },
        5000))
        << err.toStdString();
    // Sends SIGTERM; the server must exit within 5 s.
    serve.terminate();
    EXPECT_TRUE(serve.waitForFinished(5000));
}
