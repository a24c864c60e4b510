#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QUrl>

namespace cloakly {

// One link of a page, as the crawler reports it.
struct FoundLink {
    QString url;           // resolved, fragment cut, trailing ")" removed; for mail links the address
    QString type;          // "htm", "txt", "jpg", "mpg", other table extensions, "mail", "unknown"
    char hrefOrSrc = ' ';  // 'H' href (also OPENWIN), 'S' src, ' ' otherwise (option values, base)
    bool followable = false;  // http or https

    friend bool operator==(const FoundLink&, const FoundLink&) = default;
};

// The crawler's link rules as pure functions: a page body goes through
// prepare() once, then find() lists its links. No state, no I/O.
class LinkFinder {
public:
    // Links longer than this (in bytes, as written or once resolved) are dropped.
    static constexpr qsizetype kMaxLinkLength = 2048;

    // The body prepared for the search: control characters dropped, quotes and
    // commas to blanks, blanks around "=" and repeated blanks dropped.
    static QByteArray prepare(QByteArrayView body);
    // Every link of a prepared body in page order, relative ones resolved
    // against pageUrl or the last "BASE HREF=" before them.
    static QList<FoundLink> find(QByteArrayView prepared, const QUrl& pageUrl);
    // The type of a resolved URL ("mail" for mailto:).
    static QString type(const QUrl& url);
    // Exact and case-sensitive: "txt" is known, "TXT" is not.
    static bool isKnownFileType(QByteArrayView extension);
};

} // namespace cloakly
