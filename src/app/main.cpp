#include "app/CloaklyApp.h"

#include <QApplication>
#include <QStyleFactory>

#include <csignal>
#include <sys/resource.h>

int main(int argc, char** argv)
{
    // A browser that closes its connection early must not kill the proxy.
    std::signal(SIGPIPE, SIG_IGN);
    // Every browser connection holds one or two descriptors; the soft limit is
    // often far below what the system allows.
    rlimit files {};
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &files);
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Cloakly"));
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    // Hiding to the tray closes no window, and the shutdown sequence ends the run.
    QApplication::setQuitOnLastWindowClosed(false);

    cloakly::CloaklyApp cloakly(QCoreApplication::applicationDirPath() + QLatin1Char('/'));
    if (!cloakly.start())
        return 0;
    return QApplication::exec();
}
