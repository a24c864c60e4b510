/*
 * Finds link addresses in HTML bytes in two stages. prepare makes a copy without control
 * characters, with quotes, apostrophes and commas turned into blanks, runs of blanks made one and
 * no blank beside "=", so that find can match fixed patterns such as " HREF=" after case folding.
 * find walks that text once, cuts the address after each pattern by the rules in cut, resolves
 * relative ones against the page address or a later absolute BASE HREF, and types each link by its
 * extension, looked up by binary search in a table sorted at compile time.
 */
#include "acquisition/LinkFinder.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

namespace cloakly {

namespace {

// The known file types, in the order of the published table. That order is
// not byte order ("@@@" comes before "123"), so lookups use the sorted copy.
constexpr std::array<std::string_view, 550> kFileTypes = {
    "$$$", "@@@", "123", "12m", "386", "669", "abk", "acl", "acm", "acp", "act", "acv",
    "ad", "adb", "add", "adm", "adp", "adr", "af2", "af3", "afm", "ai", "aif", "alb",
    "all", "ams", "anc", "ani", "ans", "api", "apr", "aps", "arc", "arj", "art", "asa",
    "asc", "asd", "asf", "asm", "ast", "att", "avi", "awd", "b4", "bak", "bas", "bat",
    "bfc", "bg", "bi", "bif", "bin", "bk", "bk$", "bks", "bm1", "bmk", "bmp", "brx",
    "bs1", "bsp", "btm", "c", "cab", "cal", "cas", "cat", "cb", "ccb", "ccf", "cch",
    "ccm", "cda", "cdf", "cdi", "cdr", "cdt", "cdx", "cel", "cfb", "cfg", "cgm", "ch",
    "chk", "chp", "cil", "cim", "cin", "ck1", "ck2", "ck3", "ck4", "ck5", "ck6", "clp",
    "cls", "cmd", "cmf", "cmp", "cmv", "cmx", "cnf", "cnm", "cnq", "cnt", "cob", "cod",
    "cpd", "cpe", "cpi", "cpl", "cpp", "cpr", "cpt", "cpx", "crd", "crp", "crt", "csc",
    "csp", "csv", "ct", "ctl", "cue", "cur", "cut", "cv", "cwk", "cws", "cxx", "dat",
    "dbf", "dbx", "dcr", "dcs", "dcx", "ddf", "def", "der", "dib", "dic", "dif", "dir",
    "diz", "dlg", "dll", "dmf", "doc", "dot", "dpr", "drv", "drw", "dsg", "dsm", "dsp",
    "dsq", "dsw", "dwg", "dxf", "emf", "enc", "eps", "er1", "erx", "evy", "ewl", "exe",
    "f", "f77", "f90", "far", "fav", "fax", "fh3", "fif", "fits", "flc", "fli", "flt",
    "fmb", "fmt", "fmx", "fog", "fon", "for", "fot", "fp", "fp1", "fp3", "fpx", "frm",
    "frx", "gal", "gcp", "ged", "gem", "gen", "gfc", "gfi", "gfx", "gid", "gif", "gim",
    "gix", "gna", "gnx", "gra", "grd", "grp", "gt2", "gtk", "gwx", "gwz", "gz", "h",
    "hed", "hel", "hex", "hgl", "hlp", "hog", "hpj", "hpp", "hqx", "hst", "ht", "ica",
    "icb", "icm", "ico", "idd", "idq", "iff", "igf", "iif", "ima", "img", "inc", "inf",
    "ini", "inp", "ins", "iso", "isp", "isu", "it", "iw", "jar", "jbf", "jff", "jif",
    "jmp", "jn1", "jpeg", "jpg", "jtf", "kdc", "kfx", "kye", "lbm", "ldb", "leg", "lha",
    "lib", "lis", "log", "lpd", "lrc", "lst", "lwo", "lwp", "lzh", "lzs", "m3d", "mac",
    "mad", "maf", "mail", "mak", "mam", "map", "maq", "mar", "mas", "mat", "max", "maz",
    "mb1", "mcc", "mcs", "mcw", "mda", "mdb", "mde", "mdl", "mdn", "mdw", "mdz", "med",
    "mer", "met", "mi", "mic", "mid", "mmf", "mmm", "mod", "mov", "mp3", "mpe", "mpeg",
    "mpg", "mpp", "msg", "msn", "msp", "mtm", "mus", "mvb", "mwp", "nap", "ncb", "nsf",
    "nst", "ntf", "obd", "obj", "obz", "ocx", "ofn", "oft", "okt", "olb", "ole", "opt",
    "or2", "or3", "org", "p10", "p65", "pab", "pak", "pal", "pas", "pat", "pbk", "pbm",
    "pcd", "pcl", "pcs", "pct", "pcx", "pdf", "pdq", "pfa", "pfb", "pfc", "pfm", "pgl",
    "pgm", "pic", "pif", "pig", "pin", "pix", "pj", "pkg", "pl", "plt", "pm5", "pm6",
    "png", "pnt", "pot", "pp4", "ppa", "ppm", "pps", "ppt", "pre", "prf", "prn", "prs",
    "prz", "ps", "psd", "pst", "ptm", "pub", "pwd", "pwz", "pxl", "qad", "qbw", "qdt",
    "qlb", "qry", "qt", "qtm", "qxd", "r", "ra", "ram", "ras", "raw", "rc", "rec",
    "reg", "res", "rft", "rle", "rm", "rmi", "rov", "rpt", "rtf", "rtm", "s3m", "sam",
    "sav", "sc2", "scc", "scd", "sch", "scn", "scp", "scr", "sct", "sdl", "sdr", "sdt",
    "sea", "sep", "shb", "shg", "shs", "shw", "sit", "slk", "snd", "sqc", "sqr", "stm",
    "sty", "svx", "sys", "t2t", "tar", "taz", "tex", "tga", "tgz", "theme", "thn", "tif",
    "tiff", "tig", "tlb", "tmp", "trm", "trn", "ttf", "twf", "tww", "tx8", "txt", "udf",
    "ult", "url", "use", "vbp", "vbw", "vbx", "vcf", "vda", "vi", "vlb", "voc", "vp",
    "vsd", "vst", "vsw", "vxd", "wad", "wav", "wb1", "wb2", "wbk", "wbl", "wcm", "wdb",
    "web", "wgp", "wid", "wil", "wiz", "wk1", "wk3", "wk4", "wks", "wlf", "wll", "wmf",
    "wow", "wp", "wp4", "wp5", "wp6", "wpd", "wpg", "wps", "wpt", "wpw", "wq1", "wq2",
    "wri", "wrl", "ws1", "ws2", "ws3", "ws4", "ws5", "ws6", "ws7", "wsd", "wvl", "xar",
    "xla", "xlb", "xlc", "xld", "xlk", "xlm", "xls", "xlt", "xlv", "xlw", "xm", "xr1",
    "xtp", "xy3", "xy4", "xyp", "xyw", "yal", "ybk", "z", "zip", "zoo",
};

// Sorted at compile time so the lookups can use binary_search; the static_assert then catches a
// repeated entry, since sorting puts repeats side by side.
constexpr auto kSortedFileTypes = [] {
    auto sorted = kFileTypes;
    std::sort(sorted.begin(), sorted.end());
    return sorted;
}();
static_assert(std::adjacent_find(kSortedFileTypes.begin(), kSortedFileTypes.end()) == kSortedFileTypes.end(),
              "a file type is listed twice");

// The longest entry, "theme", has five characters; knownFileType sizes its buffer with this and
// rejects longer extensions before copying.
constexpr qsizetype kLongestFileType = 5;

// ---- Preparation

// Character classes for the preparation, as bits so that its loop needs no branches.
enum PrepareClass : unsigned char { Keep = 1, Blank = 2, Equals = 4, Drop = 8 };

// Bytes at 0x80 and above stay Keep, so UTF-8 passes through; quotes, apostrophe and comma count
// as blanks, which is how a quoted value comes to end at a blank.
constexpr std::array<unsigned char, 256> kPrepareClass = [] {
    std::array<unsigned char, 256> table{};
    table.fill(Keep);
    for (int c = 0; c < 0x20; ++c)
        table[c] = Drop;
    table[0x7F] = Drop;
    table[static_cast<unsigned char>(' ')] = Blank;
    table[static_cast<unsigned char>('"')] = Blank;
    table[static_cast<unsigned char>('\'')] = Blank;
    table[static_cast<unsigned char>(',')] = Blank;
    table[static_cast<unsigned char>('=')] = Equals;
    return table;
}();

// ---- Pattern matching

constexpr std::array<char, 256> kUpper = [] {
    std::array<char, 256> table{};
    for (int c = 0; c < 256; ++c)
        table[c] = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    return table;
}();

inline char upper(char c)
{
    return kUpper[static_cast<unsigned char>(c)];
}

// Whether `text` at `at` begins with the upper-case `pattern`, ignoring case.
inline bool matchesAt(std::string_view text, size_t at, std::string_view pattern)
{
    // Only text is folded, so the pattern must already be upper case; the bounds test comes first
    // so a pattern reaching past the end fails instead of reading beyond text.
    if (at + pattern.size() > text.size())
        return false;
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (upper(text[at + i]) != pattern[i])
            return false;
    }
    return true;
}

// Reports the leftmost match through where; the first-character test skips most positions before
// the full comparison.
inline bool containsNoCase(std::string_view text, std::string_view pattern, size_t* where = nullptr)
{
    if (pattern.size() > text.size())
        return false;
    for (size_t at = 0; at + pattern.size() <= text.size(); ++at) {
        if (upper(text[at]) == pattern[0] && matchesAt(text, at, pattern)) {
            if (where)
                *where = at;
            return true;
        }
    }
    return false;
}

// A tag that ends any address in progress starts at `at`.
inline bool tagStartsAt(std::string_view text, size_t at)
{
    // Runs for every character of every address, so switching on the first character keeps the
    // usual case to one comparison.
    switch (text[at]) {
    case '<':  // "<A" also covers "<APPLET"
        return matchesAt(text, at, "<A") || matchesAt(text, at, "<FRAME") || matchesAt(text, at, "<OPTION")
            || matchesAt(text, at, "</FRAME");
    case '/':
        return matchesAt(text, at, "/A>") || matchesAt(text, at, "/OPTION>") || matchesAt(text, at, "/APPLET>");
    case 'a':
    case 'A':
        return matchesAt(text, at, "A/>");
    default:
        return false;
    }
}

enum class AddressKind { Href, Src, Value, Base };

// Cutting: the address as written, or empty when the rules drop it.
std::string_view cut(std::string_view address, AddressKind kind)
{
    if (containsNoCase(address, "TOP.WINDOW"))
        return {};
    // "open(page.htm)" and the like: the argument is the address.
    if (const size_t open = address.find('(', 1); open != std::string_view::npos) {
        const size_t close = address.find(')', open + 1);
        address = address.substr(open + 1, close == std::string_view::npos ? std::string_view::npos : close - open - 1);
    }
    address = address.substr(0, address.find_first_of("<>"));
    if (address.find_first_of("()+[]") != std::string_view::npos || address == "=")
        return {};
    // Any value attribute matches; only ones that look like a path count.
    if (kind == AddressKind::Value
        && (address.find('/') == std::string_view::npos || address.find_first_of(" ;") != std::string_view::npos))
        return {};
    if (static_cast<qsizetype>(address.size()) > LinkFinder::kMaxLinkLength)
        return {};
    return address;
}

bool startsWithNoCase(QStringView text, QLatin1StringView prefix)
{
    return text.startsWith(prefix, Qt::CaseInsensitive);
}

bool isWebUrl(QStringView url)
{
    return startsWithNoCase(url, QLatin1StringView("http:")) || startsWithNoCase(url, QLatin1StringView("https:"));
}

bool knownFileType(QStringView extension)
{
    if (extension.isEmpty() || extension.size() > kLongestFileType)
        return false;
    char latin[kLongestFileType];
    for (qsizetype i = 0; i < extension.size(); ++i) {
        const char16_t c = extension[i].unicode();
        if (c >= 0x80)
            return false;
        latin[i] = static_cast<char>(c);
    }
    return std::binary_search(kSortedFileTypes.begin(), kSortedFileTypes.end(),
                              std::string_view(latin, static_cast<size_t>(extension.size())));
}

QString typeOf(QStringView url)
{
    static const QString htm = QStringLiteral("htm");
    static const QString unknown = QStringLiteral("unknown");
    if (url.contains(u'#') || url.contains(u'&') || url.contains(u'?'))
        return htm;
    if (!isWebUrl(url))
        return unknown;
    // The path starts at the first "/" after the host ("http://host" has none).
    const qsizetype colon = url.indexOf(u':');
    qsizetype hostStart = colon + 1;
    if (url.mid(hostStart).startsWith(u"//"))
        hostStart += 2;
    const qsizetype pathStart = url.indexOf(u'/', hostStart);
    if (pathStart < 0)
        return htm;
    const QStringView name = url.mid(url.lastIndexOf(u'/') + 1);
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot < 0)
        return htm;
    const QStringView extension = name.mid(dot + 1);
    if (extension == u"jpeg")
        return QStringLiteral("jpg");
    if (extension == u"mpeg")
        return QStringLiteral("mpg");
    // The lookup is exact, so "a.JPG", like any extension not in the table, gives "htm".
    if (!knownFileType(extension))
        return htm;
    return extension.toString();
}

bool tooLong(const QString& url)
{
    // UTF-8 takes at most three bytes per UTF-16 unit.
    if (url.size() * 3 <= LinkFinder::kMaxLinkLength)
        return false;
    // More UTF-16 units than the limit already means more bytes, so encoding is needed only
    // between the two bounds.
    return url.size() > LinkFinder::kMaxLinkLength || url.toUtf8().size() > LinkFinder::kMaxLinkLength;
}

} // namespace

QByteArray LinkFinder::prepare(QByteArrayView body)
{
    QByteArray prepared(body.size(), Qt::Uninitialized);
    char* const begin = prepared.data();
    char* out = begin;
    // A blank is held back until the next character shows whether it stays:
    // one followed by a blank or "=" goes, as does one right after "=". Blanks
    // are frequent and unpredictable, so the loop is written without branches;
    // it never writes past the input position, so the buffer is large enough.
    unsigned held = 0;
    char last = 0;
    // 'a = "b"' becomes "a=b ": the blank before "=" is discarded, the blank and quote after it
    // are never held, and the closing quote is held and written at the end.
    for (const char c : body) {
        const unsigned cls = kPrepareClass[static_cast<unsigned char>(c)];
        const unsigned emits = (cls & (Keep | Equals)) != 0;
        *out = ' ';
        out += held & cls;  // Keep is bit 0
        *out = c;
        out += emits;
        last = emits ? c : last;
        // Only a blank that does not follow a written "=" is held; a dropped byte leaves held as
        // it was, so a control byte between a blank and a letter keeps the blank.
        held = ((cls >> 1) & unsigned(last != '=')) | ((cls >> 3) & held);
    }
    // A trailing blank ensures the last address still ends at a blank.
    if (held)
        *out++ = ' ';
    // Dropped bytes and discarded blanks leave the output shorter than the input; this cuts the
    // unwritten tail.
    prepared.truncate(out - begin);
    return prepared;
}

QList<FoundLink> LinkFinder::find(QByteArrayView prepared, const QUrl& pageUrl)
{
    const std::string_view text(prepared.data(), static_cast<size_t>(prepared.size()));
    QList<FoundLink> links;
    // An absolute BASE HREF replaces this for the links after it only.
    QUrl base = pageUrl;

    // One pass: every link pattern ends in "=" (" HREF=", " SRC=", " VALUE=",
    // "BASE HREF=") or holds "(" ("OPENWIN( "), so only those characters are
    // looked at more closely. Each address ends at the next blank, and every
    // pattern holds a blank, so addresses never overlap and the pass stays linear.
    const size_t size = text.size();
    const char* const data = text.data();
    const char* const stop = data + size;
    // Gives stop when none is left, so the loop ends once both cursors reach it.
    const auto next = [&](const char* from, char c) {
        const void* found = from < stop ? std::memchr(from, c, static_cast<size_t>(stop - from)) : nullptr;
        return found ? static_cast<const char*>(found) : stop;
    };
    const char* nextEquals = next(data, '=');
    const char* nextParen = next(data, '(');
    while (nextEquals < stop || nextParen < stop) {
        AddressKind kind;
        size_t start;
        // Whichever of "=" and "(" comes first is taken, keeping links in text order; each cursor
        // moves past its hit before any continue, so every turn makes progress.
        if (nextEquals < nextParen) {
            const size_t i = static_cast<size_t>(nextEquals - data);
            nextEquals = next(nextEquals + 1, '=');
            // Each pattern must end right at the "="; "BASE" nine characters back means "BASE
            // HREF=", recorded as Base instead of Href.
            if (i >= 5 && matchesAt(text, i - 5, " HREF"))
                kind = i >= 9 && matchesAt(text, i - 9, "BASE") ? AddressKind::Base : AddressKind::Href;
            else if (i >= 4 && matchesAt(text, i - 4, " SRC"))
                kind = AddressKind::Src;
            else if (i >= 6 && matchesAt(text, i - 6, " VALUE"))
                kind = AddressKind::Value;
            else
                continue;
            start = i + 1;
        } else {
            const size_t i = static_cast<size_t>(nextParen - data);
            nextParen = next(nextParen + 1, '(');
            // "openwin('a.htm')" is prepared as "openwin( a.htm )": "(" follows OPENWIN and a
            // blank follows it, so the address starts two past "(" and reads "a.htm".
            if (i < 7 || i + 1 >= size || text[i + 1] != ' ' || !matchesAt(text, i - 7, "OPENWIN"))
                continue;
            kind = AddressKind::Href;
            start = i + 2;
        }

        while (start < size && text[start] == ' ')
            ++start;
        size_t end = start;
        // "a.htm</A>" stops at the "/" of "/A>", and cut then removes the "<" before it.
        while (end < size && text[end] != ' ' && text[end] != '>' && !tagStartsAt(text, end))
            ++end;
        const std::string_view address = cut(text.substr(start, end - start), kind);
        if (address.empty())
            continue;

        FoundLink link;
        size_t mailAt = 0;
        // MAILTO: anywhere counts; the text after it up to "?" is kept unresolved. This test comes
        // before JAVASCRIPT, so a mail address holding that word survives.
        if (containsNoCase(address, "MAILTO:", &mailAt)) {
            const std::string_view mail = address.substr(mailAt + 7);
            link.url = QString::fromUtf8(mail.substr(0, mail.find('?')));
            link.type = QStringLiteral("mail");
        } else if (containsNoCase(address, "JAVASCRIPT")) {
            continue;
        } else if (matchesAt(address, 0, "HTTP:") || matchesAt(address, 0, "HTTPS:")) {
            link.url = QString::fromUtf8(address);
        } else {
            // Everything else is resolved against the current base; text QUrl rejects is skipped.
            const QUrl relative(QString::fromUtf8(address));
            if (!relative.isValid())
                continue;
            link.url = base.resolved(relative).toString();
        }
        // A fragment names a place in the same page, not another page.
        if (const qsizetype hash = link.url.indexOf(u'#'); hash > 0)
            link.url.truncate(hash);
        if (link.url.endsWith(u')'))
            link.url.chop(1);
        if (link.url.isEmpty() || tooLong(link.url))
            continue;

        if (link.type.isEmpty()) {
            link.type = typeOf(link.url);
            link.followable = isWebUrl(link.url);
            if (kind == AddressKind::Base) {
                const QUrl newBase(link.url);
                // A BASE address is still reported as a link; it moves the base only when it
                // parses and is absolute.
                if (newBase.isValid() && !newBase.isRelative())
                    base = newBase;
            }
        }
        // OPENWIN links count as Href; VALUE and BASE links get a blank.
        link.hrefOrSrc = kind == AddressKind::Href ? 'H' : kind == AddressKind::Src ? 'S' : ' ';
        links.append(std::move(link));
    }
    return links;
}

QString LinkFinder::type(const QUrl& url)
{
    // The scheme test ignores case; any other URL is typed from its string form.
    if (url.scheme().compare(QLatin1StringView("mailto"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("mail");
    return typeOf(url.toString());
}

bool LinkFinder::isKnownFileType(QByteArrayView extension)
{
    // Unlike knownFileType, this compares the bytes as given with no length limit, so "JPG" is not
    // found in the lower-case table.
    return std::binary_search(kSortedFileTypes.begin(), kSortedFileTypes.end(),
                              std::string_view(extension.data(), static_cast<size_t>(extension.size())));
}

} // namespace cloakly
