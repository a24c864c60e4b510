#pragma once

#include <QByteArrayView>
#include <QList>

namespace cloakly {

// A line of a stored text file as it was read: its bytes and its own line end,
// so files the program rewrites keep every line it does not own byte for byte.
struct TextLine {
    QByteArrayView text;  // without its line end
    QByteArrayView end;   // "\r\n", "\n", "\r", or empty for a last line without one
};

// Splits at CR LF, a lone CR or a lone LF. The views point into bytes.
QList<TextLine> SplitTextLines(QByteArrayView bytes);

} // namespace cloakly
