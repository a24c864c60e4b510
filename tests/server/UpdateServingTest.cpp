#include "server/MakerServer.h"
#include "server/UpdatePublisher.h"

#include "net/HttpClient.h"
#include "platform/SafeFileWriter.h"
#include "update/InstallerDownload.h"
#include "update/StartupVersionCheck.h"
#include "update/UpdateFiles.h"
#include "support/TestClient.h"
#include "support/TestSupport.h"

#include "ServerTestSupport.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace cloakly;
using cloakly::test::exchangeWith;
using cloakly::test::readFile;
using cloakly::test::splitResponse;
using cloakly::test::statusOf;
using cloakly::test::writeFile;

namespace {

// Deterministic bytes that vary with position and salt, so a shifted, cut or mixed-up copy fails
// comparison. The i / 1021 term breaks the 256-byte cycle of i * 7. For salt 1, byte 0 is 1 and
// byte 1 is 8.
QByteArray patterned(qint64 size, char salt)
{
    // Uninitialized skips the zero fill, since the loop writes every byte.
    QByteArray bytes(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        bytes[i] = char((i * 7 + i / 1021 + salt) & 0xFF);
    return bytes;
}

// The served folder sits inside a root that also holds what must never be
// served: a secret beside it, and links, folders and a FIFO within it.
class UpdateServingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Makes updates and updates/sub in one call.
        ASSERT_TRUE(QDir().mkpath(folder() + "/sub"));
        writeFile(root.filePath("secret.txt"), "secret");
        writeFile(folder() + "/cloakly_2.1.0_amd64.deb", installer);
        writeFile(folder() + "/ck_lastversion.txt", "2.1.0");
        // Not a real hash: serving must pass the content through unchanged.
        writeFile(folder() + "/cloakly_2.1.0_amd64.deb.sha256", "abc  cloakly_2.1.0_amd64.deb\n");
        writeFile(folder() + "/a+b.deb", "plus");
        writeFile(folder() + "/.hidden", "hidden");
        writeFile(folder() + "/sub/inner.deb", "inner");
        ASSERT_TRUE(QDir().mkpath(folder() + "/folder.deb"));
        // An absolute link to the secret outside the folder, then a relative link to the installer
        // inside it; both must be refused.
        ASSERT_TRUE(QFile::link(root.filePath("secret.txt"), folder() + "/link.txt"));
        ASSERT_TRUE(QFile::link("cloakly_2.1.0_amd64.deb", folder() + "/inside-link.deb"));
        // Opening a FIFO for reading blocks until a writer appears, so the server must refuse it
        // rather than open it.
        ASSERT_EQ(::mkfifo(QFile::encodeName(folder() + "/fifo.txt").constData(), 0600), 0);
        // The test reads the chosen port back through server.port().
        ASSERT_EQ(server.listen("127.0.0.1", 0), QString());
    }
    QString folder() const { return root.filePath("updates"); }
    QByteArray get(const QByteArray& target)
    {
        return exchangeWith(QStringLiteral("127.0.0.1"), server.port(), "GET " + target + " HTTP/1.0\r\n\r\n");
    }
    QString updatesUrl() const { return QStringLiteral("http://127.0.0.1:%1/updates/").arg(server.port()); }

    QTemporaryDir root;
    const QByteArray installer = patterned(300 * 1024, 1);
    // root is declared first, so it exists before the server is built with its path and is
    // destroyed after it.
    MakerServer server{root.filePath("updates")};
};

} // namespace

// Each target reaches a regular file directly in the folder by its plain name,
// decoded once, or nothing at all.
TEST_F(UpdateServingTest, OnlyPlainNamesOfRegularFilesInTheFolderAreServed)
{
    struct Case {
        const char* name;
        QByteArray request;
        int status;
        QByteArray body;         // 200: the file
        QByteArray contentType;  // 200
    };
    // The body every 404 answer must carry.
    const QByteArray notFound = "404 Not Found\r\n";
    // A target is served only when the part after /updates/ is a single name, decoded exactly
    // once, of a regular non-hidden file directly in the folder. The prefix must match case and
    // slashes exactly, and an absolute-form target is reduced to its path. The query is dropped, a
    // broken or NUL escape fails, and a 129-character name fails. Any method but GET, or
    // unreadable bytes, gets 501.
    const Case cases[] = {
        {"installer", "GET /updates/cloakly_2.1.0_amd64.deb HTTP/1.0", 200, installer, "application/octet-stream"},
        {"version text", "GET /updates/ck_lastversion.txt HTTP/1.1", 200, "2.1.0", "text/plain"},
        {"checksum", "GET /updates/cloakly_2.1.0_amd64.deb.sha256 HTTP/1.0", 200, "abc  cloakly_2.1.0_amd64.deb\n",
         "text/plain"},
        {"query ignored", "GET /updates/ck_lastversion.txt?v=2 HTTP/1.0", 200, "2.1.0", "text/plain"},
        {"absolute form", "GET http://maker.example/updates/ck_lastversion.txt HTTP/1.0", 200, "2.1.0", "text/plain"},
        {"encoded plus, as the program asks", "GET /updates/a%2Bb.deb HTTP/1.0", 200, "plus",
         "application/octet-stream"},
        {"encoded letters", "GET /updates/ck%5flastversion%2etxt HTTP/1.0", 200, "2.1.0", "text/plain"},
        {"parent, encoded", "GET /updates/%2e%2e/secret.txt HTTP/1.0", 404, notFound, {}},
        {"parent, plain", "GET /updates/../secret.txt HTTP/1.0", 404, notFound, {}},
        {"encoded slash", "GET /updates/..%2fsecret.txt HTTP/1.0", 404, notFound, {}},
        {"all encoded", "GET /updates/%2e%2e%2fsecret%2etxt HTTP/1.0", 404, notFound, {}},
        {"double-encoded", "GET /updates/%252e%252e%252fsecret.txt HTTP/1.0", 404, notFound, {}},
        {"double-encoded name", "GET /updates/ck%255flastversion.txt HTTP/1.0", 404, notFound, {}},
        {"absolute path encoded", "GET /updates/%2fetc%2fpasswd HTTP/1.0", 404, notFound, {}},
        {"broken escape", "GET /updates/ck_lastversion.txt%2 HTTP/1.0", 404, notFound, {}},
        {"not an escape", "GET /updates/%zzck_lastversion.txt HTTP/1.0", 404, notFound, {}},
        {"NUL", "GET /updates/ck_lastversion.txt%00.deb HTTP/1.0", 404, notFound, {}},
        {"hidden file", "GET /updates/.hidden HTTP/1.0", 404, notFound, {}},
        {"hidden file, encoded", "GET /updates/%2ehidden HTTP/1.0", 404, notFound, {}},
        {"sub-folder", "GET /updates/sub/inner.deb HTTP/1.0", 404, notFound, {}},
        {"sub-folder, encoded", "GET /updates/sub%2finner.deb HTTP/1.0", 404, notFound, {}},
        {"a folder", "GET /updates/folder.deb HTTP/1.0", 404, notFound, {}},
        {"link out of the folder", "GET /updates/link.txt HTTP/1.0", 404, notFound, {}},
        {"link within the folder", "GET /updates/inside-link.deb HTTP/1.0", 404, notFound, {}},
        {"FIFO", "GET /updates/fifo.txt HTTP/1.0", 404, notFound, {}},
        {"missing", "GET /updates/nothing.deb HTTP/1.0", 404, notFound, {}},
        {"the folder itself", "GET /updates/ HTTP/1.0", 404, notFound, {}},
        {"no slash", "GET /updates HTTP/1.0", 404, notFound, {}},
        {"other case", "GET /UPDATES/ck_lastversion.txt HTTP/1.0", 404, notFound, {}},
        {"doubled slash", "GET //updates/ck_lastversion.txt HTTP/1.0", 404, notFound, {}},
        {"overlong name", "GET /updates/" + QByteArray(129, 'a') + " HTTP/1.0", 404, notFound, {}},
        {"overlong target", "GET /updates/" + QByteArray(60 * 1024, 'a') + " HTTP/1.0", 404, notFound, {}},
        {"no target", "GET", 404, notFound, {}},
        {"another path", "GET / HTTP/1.0", 404, notFound, {}},
        {"another method", "HEAD /updates/ck_lastversion.txt HTTP/1.0", 501, {}, {}},
        {"binary", QByteArray("\x00\xff\x16\x03\x01 \x80\x7f", 8), 501, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Appends a Host line and the blank line that ends the head.
        const QByteArray answer =
            exchangeWith(QStringLiteral("127.0.0.1"), server.port(), c.request + "\r\nHost: x\r\n\r\n");
        ASSERT_EQ(statusOf(answer), c.status) << answer.left(200).toStdString();
        const test::ParsedResponse parts = splitResponse(answer);
        // For 501 answers only the status is checked.
        if (c.status == 501)
            continue;
        EXPECT_TRUE(parts.body == c.body) << parts.body.size() << " bytes";
        // Content-Length must match on 404 too, where the body is the 404 text.
        EXPECT_TRUE(parts.head.contains(QByteArray("\r\nContent-Length: " + QByteArray::number(c.body.size()) + "\r\n")));
        if (c.status == 200) {
            EXPECT_TRUE(parts.head.contains(QByteArray("\r\nContent-Type: " + c.contentType + "\r\n")));
        }
        // No answer may carry any of the unserved files' contents.
        EXPECT_FALSE(answer.contains("secret") || answer.contains("inner") || answer.contains("hidden"));
    }
    // Still serving after all that.
    EXPECT_EQ(statusOf(get("/updates/ck_lastversion.txt")), 200);
}

namespace {

// A reader on a socket of its own with a small buffer: the download stays
// under way while the test changes the file.
class SlowDownload {
public:
    // Uses a blocking socket whose receive buffer is set to 32 KiB before connect. The server's
    // sends fill it and stall until take drains it.
    SlowDownload(quint16 port, const QByteArray& target)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int size = 32 * 1024;
        ::setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(port);
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // A failed connect sends nothing, and take then reports the connection closed at once.
        if (::connect(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
            const QByteArray request = "GET " + target + " HTTP/1.0\r\n\r\n";
            (void)::send(m_fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL);
        }
    }
    ~SlowDownload() { ::close(m_fd); }
    // Reads what has arrived; false once the server has closed.
    bool take()
    {
        char buffer[64 * 1024];
        for (;;) {
            const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n <= 0)
                return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
            received.append(buffer, n);
        }
    }
    bool readAll(int timeoutMs = 30000)
    {
        // Runs the event loop while polling take, and returns true once the server has closed
        // within the timeout.
        return QTest::qWaitFor([&] { return !take(); }, timeoutMs);
    }
    QByteArray received;

private:
    // Stays -1 until the constructor's socket call.
    int m_fd = -1;
};

} // namespace

// A file replaced while it is served: the download under way finishes with
// the file it began with, the next one gets the new file. A file cut short in
// place ends its download short, never padded to the announced length.
TEST_F(UpdateServingTest, AFileChangedWhileServed)
{
    const QString path = folder() + "/big.bin";
    // 24 MiB, far more than the socket buffers hold, so the download cannot finish before the file
    // changes.
    const QByteArray before = patterned(24 * 1024 * 1024, 2);
    const QByteArray after = patterned(1024 * 1024, 3);
    writeFile(path, before);

    SlowDownload replaced(server.port(), "/updates/big.bin");
    // The first bytes arriving show the server has opened the file and begun sending.
    ASSERT_TRUE(QTest::qWaitFor([&] { return replaced.take() && replaced.received.size() > 0; }, 5000));
    ASSERT_EQ(SafeFileWriter::write(path, after), QString());  // as publish replaces it
    // A new request sees the 1 MiB replacement, while the running download must keep sending the
    // file it opened.
    EXPECT_EQ(splitResponse(get("/updates/big.bin")).body, after);
    ASSERT_TRUE(replaced.readAll());
    EXPECT_TRUE(splitResponse(replaced.received).body == before) << replaced.received.size() << " bytes";

    // Second half: the file is cut in place to 1 MiB while its download is running.
    writeFile(path, before);
    SlowDownload truncated(server.port(), "/updates/big.bin");
    ASSERT_TRUE(QTest::qWaitFor([&] { return truncated.take() && truncated.received.size() > 0; }, 5000));
    ASSERT_TRUE(QFile::resize(path, 1024 * 1024));
    ASSERT_TRUE(truncated.readAll());
    const test::ParsedResponse parts = splitResponse(truncated.received);
    // The head still announces the original 24 MiB, but the body stops short and is a prefix of
    // the original, never padded.
    EXPECT_TRUE(parts.head.contains(QByteArray("Content-Length: " + QByteArray::number(before.size()))));
    EXPECT_LT(parts.body.size(), before.size());
    EXPECT_TRUE(before.startsWith(parts.body));
}

// One line per request on the log, when it is on: no query, nothing that
// breaks the line.
TEST_F(UpdateServingTest, LogsOneLinePerRequestWhenAsked)
{
    QList<QByteArray> lines;
    get("/updates/ck_lastversion.txt");
    // server.log is unset here, so this request is not recorded.
    EXPECT_TRUE(lines.isEmpty());

    // Setting server.log turns logging on, with one call per request.
    server.log = [&](const QByteArray& line) { lines << line; };
    get("/proxycheck/proxyjudge.cgi?user=someone");
    get("/updates/missing%0d%0a.deb");
    // A bare CR inside the target must not split the log line.
    exchangeWith(QStringLiteral("127.0.0.1"), server.port(), "POST /x\rinjected HTTP/1.0\r\n\r\n");
    // Three requests give three lines; the earlier unlogged request adds none.
    ASSERT_EQ(lines.size(), 3);
    // Each line starts with a UTC timestamp in the form YYYY-MM-DDTHH:MM:SSZ and a space.
    const QString time = QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ ");
    // The query is dropped from the logged path, and the judge page answers 200.
    EXPECT_TRUE(QRegularExpression(time + "127\\.0\\.0\\.1 /proxycheck/proxyjudge\\.cgi 200$")
                    .match(QString::fromLatin1(lines[0]))
                    .hasMatch())
        << lines[0].toStdString();
    // The percent escapes are logged as sent, not decoded into a line break.
    EXPECT_TRUE(lines[1].endsWith(" 127.0.0.1 /updates/missing%0d%0a.deb 404")) << lines[1].toStdString();
    // The raw CR is logged as %0D, and POST gets 501.
    EXPECT_TRUE(lines[2].endsWith(" 127.0.0.1 /x%0Dinjected 501")) << lines[2].toStdString();

    // logLine keeps the first 256 characters of the path (the slash and 255 letters) and marks the
    // cut with "...". A 301-character path therefore logs as 256 characters plus "...".
    EXPECT_EQ(MakerServer::logLine("t", "p", QByteArray("/" + QByteArray(300, 'a')), 404),
              "t p /" + QByteArray(255, 'a') + "... 404");
}

// Published, then read by the program's own start-up check, upgrade window
// reading and verified download.
TEST_F(UpdateServingTest, ThePublishedVersionReachesTheProgramsUpdateFlow)
{
    const QString published = root.filePath("published");
    // A second server on its own folder, which publish creates below.
    MakerServer maker(published);
    ASSERT_EQ(maker.listen("127.0.0.1", 0), QString());
    const QString url = QStringLiteral("http://127.0.0.1:%1/updates/").arg(maker.port());

    // The + in the name must survive the download's request, as the encoded-plus case in the first
    // test serves.
    const QString installerPath = root.filePath("cloakly_2.2.0+1_amd64.deb");
    writeFile(installerPath, installer);
    writeFile(root.filePath("history.txt"), "Faster judge\nFixed & improved\n");
    ASSERT_EQ(UpdatePublisher::publish(published, "2.2.0.1", installerPath, root.filePath("history.txt")).error,
              QString());

    StartupVersionCheck check(QStringLiteral("2.0.0.1"));
    QSignalSpy announced(&check, &StartupVersionCheck::newerVersion);
    check.start(url + UpdateFiles::kLastVersion);
    ASSERT_TRUE(announced.wait(10000));
    EXPECT_EQ(announced.at(0).at(0).toString(), "2.2.0.1");

    HttpClient client;
    client.failOnErrorStatus = true;
    int done = -1;
    // Disconnected once the request is done, before InstallerDownload reuses the client, so later
    // requestDone signals no longer write to done.
    const auto connection = QObject::connect(&client, &HttpClient::requestDone, &client, [&](int e) { done = e; });
    client.get(url + UpdateFiles::kVersionHistory);
    ASSERT_TRUE(QTest::qWaitFor([&] { return done >= 0; }, 10000));
    QObject::disconnect(connection);
    ASSERT_EQ(done, HttpClient::NoError);
    const std::optional<UpdateFiles::VersionHistory> history = UpdateFiles::readVersionHistory(client.body());
    ASSERT_TRUE(history.has_value());
    EXPECT_EQ(history->latest, "2.2.0.1");
    EXPECT_EQ(history->installer, "cloakly_2.2.0+1_amd64.deb");
    // The reader returns the history lines joined by \n with no final line end, and & unchanged.
    EXPECT_EQ(history->history, "Faster judge\nFixed & improved");

    // Reuses the same HttpClient for the download.
    InstallerDownload download(client);
    std::optional<InstallerDownload::Result> result;
    QObject::connect(&download, &InstallerDownload::finished, &download,
                     [&](const InstallerDownload::Result& r) { result = r; });
    // Fetches the installer from url into a Downloads folder under root. The result reports
    // whether it matched the published checksum file.
    download.start(url, history->installer, root.filePath("Downloads"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 20000));
    EXPECT_TRUE(result->ok) << result->reason.toStdString();
    EXPECT_TRUE(result->verified);
    EXPECT_TRUE(readFile(result->path) == installer);
}
