#pragma once

#include <QByteArray>
#include <QByteArrayView>

namespace cloakly {

// Operations on an HTTP header text: a first line (request or status line) and
// header lines, each ending in CR LF. A name matches only at the start of a line
// after the first, in any letter case, followed directly by ":".

// The value after the colon up to the line end, leading characters of code 32 or
// less skipped; empty when the header is absent. Trailing blanks stay.
QByteArray GetHeaderValue(QByteArrayView header, QByteArrayView name);
// Deletes the first line with that name, its CR LF included.
void RemoveHeader(QByteArray& header, QByteArrayView name);
// Replaces the value of the first line with that name by one blank and value,
// keeping the name as the header spelled it; appends name ": " value CR LF when
// the name is absent.
void SetHeaderValue(QByteArray& header, QByteArrayView name, QByteArrayView value);

// A Content-Length value: a non-empty run of decimal digits (at most 18, so it
// fits), else -1, as for a header without one.
qint64 ContentLengthValue(QByteArrayView value);

// A complete request header in buf: a known method (exact case), a version word
// "HTTP/d.d" after the target, and the blank line.
bool IsRequestHeader(QByteArrayView buf);
// A block that starts with a status line "HTTP/d.d ddd" and holds the blank line.
bool IsResponseHeader(QByteArrayView data);

} // namespace cloakly
