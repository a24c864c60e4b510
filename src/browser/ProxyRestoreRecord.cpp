#include "browser/ProxyRestoreRecord.h"

#include "platform/SafeFileWriter.h"

#include <QFile>

namespace cloakly {

namespace {

// One line a setting: place, preference number and the original line, each
// percent-encoded, separated by tabs; "-" stands for no line. A place whose
// file had no final line end has a line with "end" for the number; where the
// program pointed it, a line with "target".
constexpr char kAbsent = '-';
constexpr auto kNoFinalEnd = "end";
constexpr auto kTarget = "target";
constexpr qint64 kMaxFileSize = 16 * 1024 * 1024;

} // namespace

ProxyRestoreRecord::ProxyRestoreRecord(QString path)
    : m_path(std::move(path))
{
}

void ProxyRestoreRecord::load()
{
    m_places.clear();
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxFileSize)
        return;
    const QByteArray bytes = file.readAll();
    for (QByteArray line : bytes.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        const QList<QByteArray> f = line.split('\t');
        if (f.size() != 3)
            continue;
        Place& place = m_places[QString::fromUtf8(QByteArray::fromPercentEncoding(f[0]))];
        if (f[1] == kNoFinalEnd) {
            place.noFinalLineEnd = true;
            continue;
        }
        if (f[1] == kTarget) {
            place.target = QByteArray::fromPercentEncoding(f[2]);
            continue;
        }
        bool ok = false;
        const int pref = f[1].toInt(&ok);
        if (!ok || pref < 0 || pref >= int(std::size(kProxyPrefs)))
            continue;
        Original original{ProxyPref(pref), std::nullopt};
        if (f[2] != QByteArray(1, kAbsent))
            original.line = QByteArray::fromPercentEncoding(f[2]);
        place.originals.append(original);
    }
}

QString ProxyRestoreRecord::save() const
{
    if (m_places.isEmpty())
        return SafeFileWriter::remove(m_path);
    QByteArray out;
    for (auto it = m_places.cbegin(); it != m_places.cend(); ++it) {
        const QByteArray place = it.key().toUtf8().toPercentEncoding();
        if (it->noFinalLineEnd)
            out += place + '\t' + kNoFinalEnd + "\t-\r\n";
        if (!it->target.isEmpty())
            out += place + '\t' + kTarget + '\t' + it->target.toPercentEncoding() + "\r\n";
        for (const Original& o : it->originals) {
            out += place + '\t' + QByteArray::number(int(o.pref)) + '\t'
                   + (o.line ? o.line->toPercentEncoding() : QByteArray(1, kAbsent)) + "\r\n";
        }
    }
    return SafeFileWriter::write(m_path, out);
}

} // namespace cloakly
