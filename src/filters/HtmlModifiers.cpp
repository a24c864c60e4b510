/*
 * Builds the script blocks that wrap each HTML page, scans pages for listed words, and loads and
 * saves the HTML modifier settings. HttpProxyRemoteHtml does nothing if the engine is off or the
 * body is empty. Otherwise, with Parental Control ticked, it first asks the shared WordScanner
 * whether the body holds a listed word, and if so swaps in the self-closing page. Any other page
 * is wrapped by the leading and trailing blocks. Each block is emitted twice from the same
 * settings: once into a byte counter and once into a buffer of exactly that size.
 */
#include "filters/HtmlModifiers.h"

#include "core/ConfigStore.h"

#include <QList>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace cloakly {

namespace {

// The section that both load and save use, so the two must keep the same keys.
constexpr const char* kSection = "HtmlModifiers";

// Script sections, one entry per line without its CR LF; "" is an empty line.
constexpr std::string_view kNullFunctions[] = {
    "// Null functions to block some functions and methods",
    "function FakedOne() { return true; }",
    "function FakedTwo(txt) { return true; }",
    "",
};

constexpr std::string_view kStatusBar[] = {
    "// Stop Status Bar Scrollers", "var status;", "var defaultStatus;", "",
};

constexpr std::string_view kErrors[] = {
    "// Suppress All JavaScript Errors", "onerror=FakedOne;", "",
};

constexpr std::string_view kWarningBoxes[] = {
    "// Kill Warning Boxes", "window.alert=FakedTwo;", "window.confirm=FakedTwo;", "window.prompt=FakedTwo;", "",
};

constexpr std::string_view kTiresome[] = {
    "// Kill tiresome functions",
    "function submit() { return true; }",
    "function geovisit() { return true; }",
    "",
};

constexpr std::string_view kResizing[] = {
    "// Stop Browser Window Resizing",
    "function moveTo() { return true; }",
    "function moveBy() { return true; }",
    "function resizeTo() { return true; }",
    "function resizeBy() { return true; }",
    "function scrollTo() { return true; }",
    "function scrollBy() { return true; }",
    "window.blur=FakedOne;",
    "window.focus=FakedOne;",
    "",
};

// Replaces window.open with PrxOpen. PrxOpen calls the saved PrxRealOpen only shortly after
// PrxOMUp has stamped PrxLC; otherwise it returns a PrxNW object. PrxWOA rewrites the window
// attributes only while PrxModAtr is non-zero.
constexpr std::string_view kPopupKillerLines[] = {
    "// Java Script PopUP Killer",
    "var PrxLC=new Date(0);",
    "var PrxModAtr=0;",
    "var PrxInst; if(!PrxInst++) PrxRealOpen=window.open;",
    "",
    "function PrxOMUp(){PrxLC=new Date();}",
    "function PrxNW(){return(this.window);}",
    "function PrxOpen(url,nam,atr){",
    " if(PrxLC){",
    "  var cdt=new Date();",
    "  cdt.setTime(cdt.getTime()-PrxLC.getTime());",
    "  if(cdt.getSeconds()<2){",
    "    return(PrxRealOpen(url,nam,PrxWOA(atr)));",
    "  }",
    " }",
    " return(new PrxNW());",
    "}",
    "function PrxWOA(atr){",
    R"(  var xatr="location=yes,status=yes,resizable=yes,toolbar=yes,scrollbars=yes";)",
    "  if(!PrxModAtr) return(atr);",
    "  if(atr){",
    "    var hm;",
    R"(    hm=atr.match(/height\=[0-9]+/i);)",
    R"(    if(hm) xatr+="," + hm;)",
    R"(    hm=atr.match(/width\=[0-9]+/i);)",
    R"(    if(hm) xatr+="," + hm;)",
    "  }",
    "  return(xatr);",
    "}",
    "window.open=PrxOpen;",
    "",
};

// Sets the PrxModAtr flag that PrxWOA reads. putLeading emits this block after the pop-up killer
// block, so this assignment comes after that block's var.
constexpr std::string_view kForceControls[] = {
    "// Force Popups To Have Browser Controls", "PrxModAtr=1;", "",
};

// Emitted in every trailing block whatever rows are ticked.
constexpr std::string_view kTrailingAlways[] = {
    "// Allow right mouse click [EAH]",
    "if (document.layers)",
    "{ document.releaseEvents(Event.MOUSEDOWN);",
    "  document.onmousedown=null;",
    "  window.releaseEvents(Event.MOUSEDOWN);",
    "  window.onmousedown=null;",
    "}",
    "",
    "if (document.all)",
    "{ document.oncontextmenu=null;",
    "  document.onmousedown=null;",
    "  document.body.oncontextmenu=null;",
    "  document.body.onmousedown=null;",
    "}",
    "",
    "// JS Onselectstart Ondragstart",
    "document.body.ondragstart=FakedOne;",
    "document.body.onselectstart=FakedOne;",
    "",
};

constexpr std::string_view kRestorePopupsLines[] = {
    "// Restore JavaScript Popups After Loads",
    "if(document.layers){document.captureEvents(Event.MOUSEUP);}",
    "document.onmouseup=PrxOMUp;",
    "",
};

// The blocks are emitted twice per page: once into a counter to learn the exact
// size, once into the single buffer of that size.
struct SizeSink {
    // Only adds up lengths, so the first pass allocates nothing.
    qsizetype size = 0;
    void put(std::string_view text) { size += qsizetype(text.size()); }
};

// at must point into a buffer with room for everything put. The buffer is sized by a SizeSink pass
// over the same calls, so the two passes must emit the same text.
struct CopySink {
    char* at;
    void put(std::string_view text)
    {
        std::memcpy(at, text.data(), text.size());
        at += text.size();
    }
};

constexpr std::string_view kCrLf = "\r\n";
constexpr std::string_view kScriptOpen = "<!--//--><script>";
constexpr std::string_view kScriptClose = "</script>";

// Each entry gets CR LF appended, so an "" entry becomes an empty line.
template <typename Sink, std::size_t N>
void putLines(Sink& sink, const std::string_view (&lines)[N])
{
    for (std::string_view line : lines) {
        sink.put(line);
        sink.put(kCrLf);
    }
}

// kNullFunctions comes first because later blocks assign FakedOne and FakedTwo. The null functions
// and kTiresome are emitted whatever is ticked.
template <typename Sink>
void putLeading(Sink& sink, const HtmlModifierSettings& s, QByteArrayView version)
{
    sink.put(kScriptOpen);
    sink.put(kCrLf);
    sink.put("// Cloakly HTML Modifications (Version ");
    sink.put(std::string_view(version.data(), std::size_t(version.size())));
    sink.put(")\r\n\r\n");
    putLines(sink, kNullFunctions);
    if (s.rows[kStopStatusScrollers])
        putLines(sink, kStatusBar);
    if (s.rows[kSuppressErrors])
        putLines(sink, kErrors);
    if (s.rows[kKillWarningBoxes])
        putLines(sink, kWarningBoxes);
    putLines(sink, kTiresome);
    if (s.rows[kStopWindowResizing])
        putLines(sink, kResizing);
    if (s.rows[kPopupKiller])
        putLines(sink, kPopupKillerLines);
    if (s.rows[kForcePopupControls])
        putLines(sink, kForceControls);
    sink.put(kScriptClose);
    sink.put("\r\n\r\n");
}

// The null functions are emitted again so that this script element defines FakedOne, which its own
// handlers use.
template <typename Sink>
void putTrailing(Sink& sink, const HtmlModifierSettings& s)
{
    sink.put("\r\n\r\n");
    sink.put(kScriptOpen);
    sink.put(kCrLf);
    putLines(sink, kNullFunctions);
    putLines(sink, kTrailingAlways);
    // Row 3 alone still installs PrxOMUp, which only the pop-up killer defines;
    // its description says it works together with row 2.
    if (s.rows[kRestorePopups])
        putLines(sink, kRestorePopupsLines);
    sink.put(kScriptClose);
    sink.put("\r\n\r\n");
}

// A page is read once, without a lowered copy: every position's two bytes are
// looked up in a table of the words' first two letters in any case (cheap and
// independent per position), and only hits compare the rest of the words.
class WordScanner {
public:
    // Builds the tables once. A duplicate word such as the second "fuck" is skipped, and so is any
    // word containing a shorter listed word, as "fucker" contains "fuck".
    WordScanner()
    {
        for (int c = 0; c < 256; ++c)
            m_lower[c] = std::uint8_t(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
        for (std::string_view word : ParentalWordList) {
            // A word holding another listed word ("fucker", "faggot") adds nothing.
            bool covered = false;
            for (std::string_view other : ParentalWordList)
                covered = covered || (other.size() < word.size() && word.find(other) != std::string_view::npos);
            if (covered || std::find(m_words.begin(), m_words.end(), word) != m_words.end())
                continue;
            // The lookup key takes two bytes, so a one-letter word could never be found.
            Q_ASSERT(word.size() >= 2);
            m_words.push_back(word);
        }
        // Words sharing their first two letters form one group.
        std::sort(m_words.begin(), m_words.end());
        for (std::size_t w = 0; w < m_words.size(); ++w) {
            const std::string_view word = m_words[w];
            if (w == 0 || m_words[w - 1].substr(0, 2) != word.substr(0, 2))
                m_groups.push_back({w, w});
            m_groups.back().second = w + 1;
            // Four keys per word (lower and upper case of each of the two letters) point to the
            // same group. For "porn", "po", "Po", "pO" and "PO" all lead there.
            for (char first : {word[0], char(word[0] - ('a' - 'A'))}) {
                for (char second : {word[1], char(word[1] - ('a' - 'A'))})
                    m_start[key(std::uint8_t(first), std::uint8_t(second))] = std::uint8_t(m_groups.size());
            }
        }
    }

    // Tries every pair of adjacent bytes, so a page shorter than two bytes never matches. For
    // "PORN", key('P','O') finds the group and matchAt compares the lowered "RN" with "rn".
    bool search(QByteArrayView text) const
    {
        const auto* p = reinterpret_cast<const std::uint8_t*>(text.data());
        const qsizetype n = text.size();
        for (qsizetype i = 0; i + 1 < n; ++i) {
            if (const std::uint8_t group = m_start[key(p[i], p[i + 1])]; group && matchAt(group - 1, p + i, n - i))
                return true;
        }
        return false;
    }

private:
    static std::size_t key(std::uint8_t first, std::uint8_t second) { return std::size_t(first) << 8 | second; }

    // The first two letters already matched the group's.
    bool matchAt(std::size_t group, const std::uint8_t* at, qsizetype left) const
    {
        for (std::size_t w = m_groups[group].first; w < m_groups[group].second; ++w) {
            const std::string_view word = m_words[w];
            if (qsizetype(word.size()) > left)
                continue;
            std::size_t i = 2;
            while (i < word.size() && m_lower[at[i]] == std::uint8_t(word[i]))
                ++i;
            if (i == word.size())
                return true;
        }
        return false;
    }

    // Maps each byte to itself except A to Z, which map to a to z.
    std::array<std::uint8_t, 256> m_lower{};
    // One entry per pair of bytes. A uint8 group number allows at most 255 groups.
    std::array<std::uint8_t, 65536> m_start{};  // group number + 1, or 0
    std::vector<std::string_view> m_words;
    std::vector<std::pair<std::size_t, std::size_t>> m_groups;  // word ranges
};

// A function-local static, so the 64 KB table is built on first use, once, even if the first calls
// are concurrent.
const WordScanner& parentalWords()
{
    static const WordScanner scanner;
    return scanner;
}

// Row 3 gives "Modifier-3".
QString rowKey(int row)
{
    return QStringLiteral("Modifier-") + QString::number(row);
}

} // namespace

// A missing key leaves the engine on and the row unticked.
HtmlModifierSettings HtmlModifierSettings::load(const ConfigStore& store)
{
    HtmlModifierSettings s;
    const QString section = QLatin1String(kSection);
    s.enabled = store.readBool(section, QStringLiteral("Enabled"), true);
    for (int row = 0; row < kHtmlModifierCount; ++row)
        s.rows[row] = store.readBool(section, rowKey(row), false);
    return s;
}

// All eleven entries go to the store in one writeAll call. Booleans are written as "0" or "1", and
// the result is whatever writeAll reports.
bool HtmlModifierSettings::save(ConfigStore& store) const
{
    const QString section = QLatin1String(kSection);
    QList<ConfigStore::Entry> entries;
    entries.append({section, QStringLiteral("Enabled"), QString::number(int(enabled))});
    for (int row = 0; row < kHtmlModifierCount; ++row)
        entries.append({section, rowKey(row), QString::number(int(rows[row]))});
    return store.writeAll(entries);
}

bool containsParentalWord(QByteArrayView page)
{
    return parentalWords().search(page);
}

// Both passes get the same settings and version text, so the counted size matches the copy
// exactly.
QByteArray htmlLeadingBlock(const HtmlModifierSettings& settings, QByteArrayView versionText)
{
    SizeSink size;
    putLeading(size, settings, versionText);
    QByteArray out(size.size, Qt::Uninitialized);
    CopySink copy{out.data()};
    putLeading(copy, settings, versionText);
    return out;
}

QByteArray htmlTrailingBlock(const HtmlModifierSettings& settings)
{
    SizeSink size;
    putTrailing(size, settings);
    QByteArray out(size.size, Qt::Uninitialized);
    CopySink copy{out.data()};
    putTrailing(copy, settings);
    return out;
}

// The parental check runs before wrapping, so a blocked page gets no script blocks. The buffer
// holds both blocks plus the body in one allocation; the assert confirms that the counting and
// copying passes agreed. Swapping leaves the old body in out, which is freed at return.
HtmlAction HttpProxyRemoteHtml(const HtmlModifierSettings& settings, QByteArrayView versionText, QByteArray& body)
{
    if (!settings.enabled || body.isEmpty())
        return HtmlAction::Unchanged;

    if (settings.rows[kParentalControl] && containsParentalWord(body)) {
        body = QByteArray(kSelfClosingPage.data(), qsizetype(kSelfClosingPage.size()));
        return HtmlAction::Blocked;
    }

    SizeSink size;
    putLeading(size, settings, versionText);
    putTrailing(size, settings);
    QByteArray out(size.size + body.size(), Qt::Uninitialized);
    CopySink copy{out.data()};
    putLeading(copy, settings, versionText);
    copy.put(std::string_view(body.constData(), std::size_t(body.size())));
    putTrailing(copy, settings);
    Q_ASSERT(copy.at == out.data() + out.size());
    body.swap(out);
    return HtmlAction::Wrapped;
}

} // namespace cloakly
