#pragma once

#include "proxy_list/ProxyRecord.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

namespace cloakly {

// "ProxyList.Cfg": eight lines per record in field order, records in display
// order, no header or separator.
class ProxyListFile {
public:
    static constexpr const char* FileName = "ProxyList.Cfg";

    // Complete groups of eight lines become records; a last group that lacks
    // lines is skipped. A Status that is not 0 to 3 becomes "0" (Unchecked).
    static QList<ProxyRecord> parse(QByteArrayView bytes);
    static QByteArray serialize(const QList<ProxyRecord>& records);

    // A missing or unreadable file gives an empty list.
    static QList<ProxyRecord> load(const QString& path);
    // Replaces the file crash-safely; an empty list deletes it. Returns an
    // empty string on success, else the reason.
    static QString save(const QString& path, const QList<ProxyRecord>& records);
};

} // namespace cloakly
