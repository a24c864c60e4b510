// cloakly-server: the maker's side of Cloakly (the remote judge and the update
// files), for anyone to host. See docs/maker-server.md.
#include "server/MakerServer.h"
#include "server/ServerCommand.h"
#include "server/UpdatePublisher.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <csignal>
#include <cstdio>

using namespace cloakly;

namespace {

// Every error line carries the program's name as a prefix.
void printError(const QString& text)
{
    std::fprintf(stderr, "cloakly-server: %s\n", qPrintable(text));
}

int serve(const ServerCommand& command)
{
    // A missing path, or one naming a file, ends with status 1 before anything listens.
    if (!QFileInfo(command.updates).isDir()) {
        printError(QStringLiteral("%1 is not a folder").arg(command.updates));
        return 1;
    }
    // The server gets an absolute path, so its file names do not depend on the current directory.
    MakerServer server(QFileInfo(command.updates).absoluteFilePath());
    if (command.log) {
        // server.log is assigned only when --log was given.
        server.log = [](const QByteArray& line) { std::fprintf(stderr, "%s\n", line.constData()); };
    }
    const QString error = server.listen(command.address, command.port);
    if (!error.isEmpty()) {
        printError(QStringLiteral("cannot listen on %1:%2: %3")
                       .arg(QString::fromLatin1(command.address))
                       .arg(command.port)
                       .arg(error));
        return 1;
    }
    // server.port() rather than command.port, so with a requested port of 0 the port actually
    // taken is printed.
    std::fprintf(stderr, "cloakly-server: listening on %s:%u, updates from %s\n", command.address.constData(),
                 unsigned(server.port()), qPrintable(command.updates));
    // The event loop runs until the application quits, and its result is the exit status.
    return QCoreApplication::exec();
}

int publish(const ServerCommand& command)
{
    const UpdatePublisher::Published published =
        UpdatePublisher::publish(command.folder, command.version, command.installer, command.history);
    if (!published.error.isEmpty()) {
        printError(published.error);
        return 1;
    }
    // The summary goes to standard output and errors go to standard error, so the summary can be
    // captured on its own.
    std::printf("published %s: %s, %lld bytes, sha256 %s\n", qPrintable(command.version.trimmed()),
                qPrintable(QFileInfo(command.installer).fileName()), static_cast<long long>(published.installerBytes),
                published.sha256.constData());
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // A log reader that goes away must not end the server.
    std::signal(SIGPIPE, SIG_IGN);
    QCoreApplication app(argc, argv);
    // sliced(1) drops the program's name, since parse takes only the arguments after it.
    const ServerCommand command = ServerCommand::parse(app.arguments().sliced(1));
    switch (command.kind) {
    case ServerCommand::Kind::Serve:
        return serve(command);
    case ServerCommand::Kind::Publish:
        return publish(command);
    case ServerCommand::Kind::Help:
        std::printf("%s", qPrintable(ServerCommand::usage()));
        return 0;
    case ServerCommand::Kind::Invalid:
        break;
    }
    printError(command.error);
    std::fprintf(stderr, "%s", qPrintable(ServerCommand::usage()));
    // Status 2 for a bad command line, 1 for a failed serve or publish, 0 for success or help.
    return 2;
}
