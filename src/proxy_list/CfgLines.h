#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QStringList>

namespace cloakly {

// Line-per-value text of the list files: one byte per character.
class CfgLines {
public:
    // CR, LF and CR LF each end a line; a final line end adds no empty line.
    static QStringList read(QByteArrayView bytes);

    // Every line ended by CR LF. A CR or LF inside a value is written as a
    // blank: the format has no escaping, and a line break would shift every
    // later value on reading.
    static QByteArray write(const QStringList& lines);
};

} // namespace cloakly
