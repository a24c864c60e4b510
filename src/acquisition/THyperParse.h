#pragma once

#include <QByteArray>
#include <QByteArrayView>

namespace cloakly {

// Reduces a web page to the text a reader sees, so proxy addresses can be
// searched in it: markup (tags, attributes, comments) is dropped, each run of
// text between tags is kept followed by one blank, and character references in
// it are decoded. Bytes in the page's single-byte code page (Latin-1).
// Pure and linear in the page size; hostile pages cost no more than others.
class THyperParse {
public:
    static QByteArray text(QByteArrayView body);

    // Decodes the character references of one text run: the 100 entity names
    // (&quot; &amp; &lt; &gt; and the Latin-1 names &nbsp; to &yuml;, exact
    // letter case, ";" ending them) and &#NNN; / &#xHH; with a value up to 255.
    // A reference ends at the first ";" or blank, which it takes with it. Codes
    // below 32 and 160 become a blank; anything else stays as it is. The result
    // is never longer than the input.
    static QByteArray decodeReferences(QByteArrayView piece);
};

} // namespace cloakly
