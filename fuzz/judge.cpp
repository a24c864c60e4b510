// The request head of the socket layer's HTTP server and the judge page on
// arbitrary bytes.
//
// Input: what a client sent. The head is read whole and again in two pieces
// (the second search resuming where the first stopped); a complete head goes
// through JudgePage, whose answer must state its body's length, start with the
// marker and echo exactly the lines without "host:" in any letter case.

#include "FuzzSupport.h"

#include "analysis/JudgePage.h"
#include "net/HttpRequestHead.h"

#include <QList>

#include <algorithm>

using namespace cloakly;
using cloakly::fuzz::guarded;

namespace {

// Small, so the fuzzer reaches the limit often.
constexpr qsizetype kMaxHead = 512;

bool sameHead(const HttpRequestHead& a, const HttpRequestHead& b)
{
    return a.status == b.status && a.consumed == b.consumed && a.method == b.method && a.target == b.target
           && a.version == b.version && a.headerLines == b.headerLines;
}

bool hasBlank(const QByteArray& word)
{
    return word.contains(' ') || word.contains('\t');
}

void checkHead(const QByteArray& bytes, const HttpRequestHead& head)
{
    if (head.status == HttpRequestHead::Status::Incomplete) {
        FUZZ_CHECK(bytes.size() < kMaxHead);
        FUZZ_CHECK(head.searched >= 0 && head.searched <= bytes.size());
        return;
    }
    if (head.status == HttpRequestHead::Status::TooLarge) {
        FUZZ_CHECK(bytes.size() >= kMaxHead);
        return;
    }
    FUZZ_CHECK(head.consumed > 0 && head.consumed <= std::min(bytes.size(), kMaxHead));
    const QByteArray text = bytes.first(head.consumed);
    FUZZ_CHECK(text.endsWith("\n\n") || text.endsWith("\n\r\n"));
    // The first empty line ends it: one byte less is not a head yet.
    FUZZ_CHECK(HttpRequestHead::parse(text.chopped(1), kMaxHead).status == HttpRequestHead::Status::Incomplete);
    // The lines as split at LF, each losing one CR before it: the request line,
    // the header lines, the empty one.
    QList<QByteArray> lines = text.split('\n');
    lines.removeLast();  // after the last LF
    const QByteArray emptyLine = lines.takeLast();
    FUZZ_CHECK(emptyLine.isEmpty() || emptyLine == "\r");
    for (QByteArray& line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
    }
    FUZZ_CHECK(lines.mid(1) == head.headerLines);
    FUZZ_CHECK(!hasBlank(head.method) && !hasBlank(head.target));
    FUZZ_CHECK(!head.version.isEmpty() && head.version == head.version.trimmed());
    FUZZ_CHECK(std::none_of(head.version.begin(), head.version.end(), [](char c) { return c >= 'a' && c <= 'z'; }));
}

void checkPage(const HttpRequestHead& head)
{
    const QByteArray answer = guarded("JudgePage", [&] { return JudgePage(head.version, head.headerLines); });
    const QByteArray start = head.version + " 200 OK\r\nContent-Type: text/html\r\nContent-Length: ";
    FUZZ_CHECK(answer.startsWith(start));
    const qsizetype end = answer.indexOf("\r\n\r\n", start.size());
    FUZZ_CHECK(end > start.size());
    bool ok = false;
    const qsizetype length = answer.sliced(start.size(), end - start.size()).toLongLong(&ok);
    const QByteArray body = answer.sliced(end + 4);
    FUZZ_CHECK(ok && length == body.size());

    QByteArray expected = QByteArray(kJudgeMarker) + "<BR>\r\n";
    for (qsizetype n = 0; n < head.headerLines.size(); ++n) {
        if (!head.headerLines[n].toLower().contains("host:"))
            expected += "HDR" + QByteArray::number(n + 1) + ") " + head.headerLines[n] + "<BR>\r\n";
    }
    FUZZ_CHECK(body == expected);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = fuzz::bytes(data, size);
    const HttpRequestHead head =
        guarded("HttpRequestHead::parse", [&] { return HttpRequestHead::parse(bytes, kMaxHead); });
    checkHead(bytes, head);

    // The same bytes arriving in two pieces.
    const qsizetype pick = size > 1 ? qsizetype(data[0]) | qsizetype(data[1]) << 8 : 0;
    const qsizetype cut = pick % (bytes.size() + 1);
    const HttpRequestHead first = HttpRequestHead::parse(bytes.first(cut), kMaxHead);
    if (first.status == HttpRequestHead::Status::Incomplete)
        FUZZ_CHECK(sameHead(HttpRequestHead::parse(bytes, kMaxHead, first.searched), head));
    else
        FUZZ_CHECK(sameHead(first, head));

    if (head.status == HttpRequestHead::Status::Complete)
        checkPage(head);
    return 0;
}
