#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace cloakly {

// The command line of cloakly-server:
//   cloakly-server serve [--listen ADDRESS:PORT] --updates FOLDER [--log]
//   cloakly-server publish FOLDER VERSION INSTALLER [HISTORY-FILE]
struct ServerCommand {
    enum class Kind { Serve, Publish, Help, Invalid };

    Kind kind = Kind::Invalid;
    QString error;  // Invalid: what is wrong

    // serve
    QByteArray address = "0.0.0.0";  // dotted IPv4
    quint16 port = 8080;             // 0: any free port
    QString updates;
    bool log = false;

    // publish
    QString folder;
    QString version;
    QString installer;
    QString history;

    // The arguments after the program's name.
    static ServerCommand parse(const QStringList& arguments);
    static QString usage();
};

} // namespace cloakly
