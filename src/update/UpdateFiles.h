#pragma once

#include "update/PublishedFiles.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <optional>

namespace cloakly {

// The files the maker publishes under the updates address, and how the
// program reads them. Everything here comes from the network: it is bounded
// and checked, and what cannot be read is a value, never a guess.
struct UpdateFiles {
    // Names and limits are those of PublishedFiles, which the maker's server shares.
    static constexpr const char* kLastVersion = PublishedFiles::kLastVersion;
    static constexpr const char* kVersionHistory = PublishedFiles::kVersionHistory;
    static constexpr const char* kChecksumSuffix = PublishedFiles::kChecksumSuffix;

    static constexpr qint64 kMaxVersionFileBytes = PublishedFiles::kMaxVersionFileBytes;
    static constexpr qint64 kMaxInstallerBytes = PublishedFiles::kMaxInstallerBytes;

    struct VersionHistory {
        QString latest;     // line 1, without blanks around it
        QString installer;  // line 2, a plain file name
        QString history;    // the further lines, joined with "\n"
    };

    // Text from the server: UTF-8 when it is valid UTF-8, otherwise Latin-1.
    static QString text(QByteArrayView bytes);

    // Lines split at CR LF, LF or CR. Empty when there are fewer than two
    // lines, line 1 is not a version or line 2 is not a plain file name.
    static std::optional<VersionHistory> readVersionHistory(QByteArrayView bytes);

    // The start-up check: the version text to announce when the document names
    // a version above the running one; empty otherwise (an unreadable text
    // counts as version 0, and so never as newer).
    static std::optional<QString> announcedVersion(QByteArrayView document, QStringView running);

    // An installer name is used in the address and as a file name only when it
    // is 1 to 128 letters, digits, ".", "_", "+" and "-", not starting with ".".
    static bool isPlainInstallerName(QStringView name) { return PublishedFiles::isPlainInstallerName(name); }

    // The installer's address: its name percent-encoded after the updates address.
    static QString installerUrl(const QString& updatesUrl, const QString& installer);

    // The 32 bytes of SHA-256 a sha256sum line gives for this name: 64 hex
    // digits, blanks (and "*" for binary mode), the name. Empty when no line of
    // the file reads so.
    static std::optional<QByteArray> readChecksum(QByteArrayView file, QStringView name);
};

} // namespace cloakly
