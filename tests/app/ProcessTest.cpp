// The real program, started headless from a copy in an empty folder.
#include "core/ConfigStore.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>

using namespace cloakly;
using cloakly::test::readFile;
using cloakly::test::writeFile;

namespace {

// Fixture that copies the built program into a fresh temporary folder and runs it there as a child
// process, so the settings file it writes can be found and read in that folder.
class ProcessTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_binary = m_dir.filePath("cloakly");
        // CLOAKLY_BINARY is a compile-time path to the built program; the copy starts in a folder
        // that holds no settings file.
        ASSERT_TRUE(QFile::copy(QStringLiteral(CLOAKLY_BINARY), m_binary));
    }

    void startProgram()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The offscreen platform lets the GUI program run with no display.
        env.insert("QT_QPA_PLATFORM", "offscreen");
        // The config and home directories point into the temporary folder, so the run reads and
        // writes nothing in the home of the user running the tests.
        env.insert("XDG_CONFIG_HOME", m_dir.filePath("config"));
        env.insert("HOME", m_dir.path());
        m_process.setProcessEnvironment(env);
        m_process.setWorkingDirectory(m_dir.path());
        m_process.start(m_binary, {});
        ASSERT_TRUE(m_process.waitForStarted(5000));
    }

    // Sends SIGTERM straight to the child and allows ten seconds for its shutdown; on failure the
    // program's standard error is printed.
    void terminate()
    {
        ::kill(pid_t(m_process.processId()), SIGTERM);
        ASSERT_TRUE(m_process.waitForFinished(10000)) << m_process.readAllStandardError().toStdString();
    }

    QTemporaryDir m_dir;
    QString m_binary;
    QProcess m_process;
};

TEST_F(ProcessTest, SigtermInAnEmptyFolderSavesTheSettings)
{
    startProgram();
    // The settings file appears during start-up; the signal may then arrive in
    // any later step, the first-run notice's modal loop included.
    const QString cfg = m_dir.filePath("Program.Cfg");
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(cfg); }, 10000));
    terminate();
    // NormalExit means the program handled the signal and left on its own; a process killed by the
    // signal would report a crash exit.
    EXPECT_EQ(m_process.exitStatus(), QProcess::NormalExit);

    const QByteArray text = readFile(cfg);
    const ConfigStore store(cfg);
    EXPECT_EQ(store.readText("Program Setup", "ProgramVersion", {}),
              QStringLiteral("%1.%2.%3.%4").arg(CLOAKLY_VERSION_MAJOR).arg(CLOAKLY_VERSION_MINOR)
                  .arg(CLOAKLY_VERSION_RELEASE).arg(CLOAKLY_VERSION_BUILD));
    EXPECT_EQ(store.readText("Proxy Setup", "ProxyTimeout", {}), "20");
    EXPECT_EQ(store.readText("Proxy Setup", "ProxyPort", {}), "8080");
    EXPECT_EQ(store.readText("Proxy Setup", "ProxyAddress", {}), "All Addresses!");
    EXPECT_EQ(store.readText("Program Setup", "ActivateAfterRun", {}), "1");
    EXPECT_EQ(store.readText("Program Setup", "GoSysTray", {}), "0");
    // The file is expected to use CRLF line ends and to write booleans as numbers rather than as
    // the word true.
    EXPECT_TRUE(text.contains("\r\n"));
    EXPECT_FALSE(text.contains("=true"));
}

TEST_F(ProcessTest, ProxyRelaysOnTheConfiguredPort)
{
    // The origin answers once the request's header block has ended, with a short plain-text body
    // ending in "through", and then closes; that lets the test tell a relayed page from an error
    // page.
    QTcpServer origin;
    ASSERT_TRUE(origin.listen(QHostAddress::LocalHost, 0));
    QObject::connect(&origin, &QTcpServer::newConnection, &origin, [&] {
        QTcpSocket* s = origin.nextPendingConnection();
        QObject::connect(s, &QTcpSocket::readyRead, s, [s] {
            if (s->readAll().contains("\r\n\r\n")) {
                s->write("HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\nthrough");
                s->disconnectFromHost();
            }
        });
    });
    // Binding to port 0 and closing again yields a port that was free a moment ago, which the
    // settings file then gives to the program's proxy.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 port = probe.serverPort();
    probe.close();
    writeFile(m_dir.filePath("Program.Cfg"),
              "[Proxy Setup]\r\nProxyPort=" + QByteArray::number(port)
                  + "\r\n[Program Setup]\r\nWizardViewed=1\r\n[Messages Setup]\r\nDetectBrowser=1\r\n");
    startProgram();

    QByteArray answer;
    // Retries for up to ten seconds, since the program needs time to start listening; an attempt
    // that cannot connect within 200 ms returns false and is tried again.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            QTcpSocket client;
            client.connectToHost(QHostAddress::LocalHost, port);
            if (!client.waitForConnected(200))
                return false;
            // The absolute URL in the request line asks the proxy to fetch from the origin server.
            client.write("GET http://127.0.0.1:" + QByteArray::number(origin.serverPort()) + "/ HTTP/1.1\r\nHost: x\r\n\r\n");
            // Gathers everything relayed until the proxy closes the connection or three seconds
            // pass with no new data.
            while (client.state() == QAbstractSocket::ConnectedState) {
                if (!QTest::qWaitFor([&] { return client.bytesAvailable() > 0 || client.state() != QAbstractSocket::ConnectedState; }, 3000))
                    break;
                answer += client.readAll();
            }
            answer += client.readAll();
            // An empty answer counts as a failed attempt, so the outer wait tries again.
            return !answer.isEmpty();
        },
        10000));
    EXPECT_TRUE(answer.endsWith("through")) << answer.toStdString();
    terminate();
}

} // namespace
