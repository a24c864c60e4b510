#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QStringView>
#include <QtGlobal>

namespace cloakly {

// The files the maker publishes under the updates address: their names, their
// limits and the rules a name must follow. Shared by the program, which reads
// them, and by the maker's server, which writes and serves them, so it needs
// nothing but Qt Core.
struct PublishedFiles {
    // The latest version text alone, without a line end (the start-up check).
    static constexpr const char* kLastVersion = "ck_lastversion.txt";
    // Line 1 the latest version, line 2 the installer's file name, then the
    // history text, lines ending with CR LF (the upgrade window).
    static constexpr const char* kVersionHistory = "ck_versionhistory.txt";
    // Beside the installer: its SHA-256 in the format of sha256sum.
    static constexpr const char* kChecksumSuffix = ".sha256";

    // What the program reads at most: larger files are refused.
    static constexpr qint64 kMaxVersionFileBytes = 64 * 1024;  // also the checksum file
    static constexpr qint64 kMaxInstallerBytes = 256 * 1024 * 1024;

    static constexpr qsizetype kMaxNameLength = 128;

    // An installer name is used in the address and as a file name only when it
    // is 1 to 128 letters, digits, ".", "_", "+" and "-", not starting with ".".
    // So it never names a folder, a parent or a hidden file.
    static bool isPlainInstallerName(QStringView name);

    // One line as sha256sum writes it: 64 lower-case hex digits, two blanks,
    // the name, LF. The name must be plain (see above).
    static QByteArray checksumLine(QByteArrayView sha256, QStringView name);
};

} // namespace cloakly
