/*
 * Reads and writes the proxy list as a flat sequence of CfgLines lines, eight per record, line k
 * of a group being field k of ProxyRecord. load and save wrap parse and serialize with file
 * access, and saving an empty list removes the file instead of writing it.
 */
#include "proxy_list/ProxyListFile.h"

#include "platform/SafeFileWriter.h"
#include "proxy_list/CfgLines.h"

#include <QFile>

namespace cloakly {

QList<ProxyRecord> ProxyListFile::parse(QByteArrayView bytes)
{
    const QStringList lines = CfgLines::read(bytes);
    QList<ProxyRecord> records;
    records.reserve(lines.size() / ProxyRecord::FieldCount);
    // The condition stops before an incomplete group: with 17 lines, groups start at 0 and 8 and
    // the last line is dropped.
    for (qsizetype first = 0; first + ProxyRecord::FieldCount <= lines.size(); first += ProxyRecord::FieldCount) {
        ProxyRecord record;
        for (int field = 0; field < ProxyRecord::FieldCount; ++field)
            record.field(field) = lines[first + field];
        // Keeps the icon and Status in step: the icon index is the status number.
        record.Status = proxyStatusText(proxyStatusFromText(record.Status));
        records.append(record);
    }
    return records;
}

QByteArray ProxyListFile::serialize(const QList<ProxyRecord>& records)
{
    QStringList lines;
    lines.reserve(records.size() * ProxyRecord::FieldCount);
    for (const ProxyRecord& record : records) {
        for (int field = 0; field < ProxyRecord::FieldCount; ++field)
            lines.append(record.field(field));
    }
    // The same field order as parse, so parse(serialize(records)) reads the fields back.
    return CfgLines::write(lines);
}

QList<ProxyRecord> ProxyListFile::load(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return parse(file.readAll());
}

QString ProxyListFile::save(const QString& path, const QList<ProxyRecord>& records)
{
    if (records.isEmpty())
        return SafeFileWriter::remove(path);
    return SafeFileWriter::write(path, serialize(records));
}

} // namespace cloakly
