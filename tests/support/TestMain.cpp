// Test main shared by every test executable: GUI tests get a QApplication,
// the others a QCoreApplication. Listing the tests (CTest discovery runs
// without the test environment) creates no application at all.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <csignal>
#ifdef CLOAKLY_TEST_GUI
#include <QApplication>
#endif

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();
    std::signal(SIGPIPE, SIG_IGN);
    // Run-time files (the proxy engines' records) go to a folder of this run,
    // never to the user's own.
    QTemporaryDir runtime;
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    // The user's home and data folders are never read or written: the browser
    // search walks the home folder, the stand-ins keep their files in the data folder.
    QTemporaryDir home;
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.path() + QLatin1String("/.local/share")));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(home.path() + QLatin1String("/.cache")));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path() + QLatin1String("/.config")));
    // The version check at start-up is on by default: it asks a closed loopback port.
    if (qEnvironmentVariableIsEmpty("CLOAKLY_UPDATES_URL"))
        qputenv("CLOAKLY_UPDATES_URL", "http://127.0.0.1:9/updates/");
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen")
                                                                   : qgetenv("QT_QPA_PLATFORM"));
#ifdef CLOAKLY_TEST_GUI
    QApplication app(argc, argv);
#else
    QCoreApplication app(argc, argv);
#endif
    return RUN_ALL_TESTS();
}
