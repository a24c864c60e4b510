// The judge on 127.0.0.1:PORT until killed, for bench/judge/run to load with
// wrk. Only loopback: the judge's own default is every address.
#include "analysis/JudgeServer.h"

#include <QCoreApplication>

#include <cstdio>

using namespace cloakly;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    bool ok = false;
    const quint16 port = argc == 2 ? QByteArray(argv[1]).toUShort(&ok) : 0;
    if (!ok || port == 0) {
        std::fprintf(stderr, "usage: judge_server_bench PORT\n");
        return 2;
    }
    JudgeServer judge;
    judge.address = "127.0.0.1";
    judge.ports = {QString::number(port)};
    if (judge.start().isEmpty()) {
        std::fprintf(stderr, "judge_server_bench: %s\n", qPrintable(judge.lastError()));
        return 1;
    }
    return app.exec();
}
