#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

namespace cloakly {

// The head of one HTTP request taken from the front of a receive buffer: the
// request line and the header lines up to the first empty line. Lines end with
// CR LF or a bare LF. The head comes from the network, so its size is bounded:
// a head that has not ended within maxBytes (blank line included) is TooLarge,
// never a growing buffer.
struct HttpRequestHead {
    enum class Status { Complete, Incomplete, TooLarge };

    Status status = Status::Incomplete;
    // Complete: the bytes of the head, its empty line included; what follows is
    // the start of a body.
    qsizetype consumed = 0;
    // Incomplete: the first bytes known to hold no end of the head. Passing it
    // back as `from` once more bytes arrived keeps a head that trickles in byte
    // by byte from being searched again and again from its start.
    qsizetype searched = 0;

    // Up to the first blank, then up to the next one (runs of blanks or tabs
    // separate them).
    QByteArray method;
    QByteArray target;
    // The rest of the request line, trimmed and upper-cased; "HTTP/1.0" when
    // there is none.
    QByteArray version;
    // As received, in order, without the request line and without line ends.
    QList<QByteArray> headerLines;

    static HttpRequestHead parse(QByteArrayView buffer, qsizetype maxBytes, qsizetype from = 0);

    // A line the judge pages leave out: "host:" anywhere in it, in any letter
    // case (so "X-Forwarded-Host:" goes too, as it always has).
    static bool mentionsHost(QByteArrayView line);
};

} // namespace cloakly
