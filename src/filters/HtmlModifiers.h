#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <array>
#include <string_view>

namespace cloakly {

class ConfigStore;

struct HtmlModifierInfo {
    const char* name;
    const char* description;
};

// The rows of the modifier list, in the order they are shown and stored.
enum HtmlModifierRow : int {
    kOnLoadKiller = 0,
    kOnUnloadKiller = 1,
    kPopupKiller = 2,
    kRestorePopups = 3,
    kForcePopupControls = 4,
    kSuppressErrors = 5,
    kKillWarningBoxes = 6,
    kStopWindowResizing = 7,
    kStopStatusScrollers = 8,
    kParentalControl = 9,
};

inline constexpr int kHtmlModifierCount = 10;

// Rows 0 and 1 are listed, stored and described but change no page: a ticked
// row never alters a page in a way its description does not tell.
inline constexpr std::array<HtmlModifierInfo, kHtmlModifierCount> HtmlModifierList = {{
    {"OnLoad Killer",
     "This modifier will disable autorun scripts (or pop-up windows). It may cause problems on a few pages. "
     "If some pages isn't working  correctly (especially drop-down menus) try disabling this modifier!"},
    {"OnUnload Killer",
     "This modifier will disable autorun scripts (or pop-up windows) whenever you leave a web page!"},
    {"JavaScript Popup Killer", "This modifier will completely disable JavaScript pop up windows. "},
    {"Restore JavaScript Popups After Page Loads",
     "When used with the previous modifier, this modifier will re-enable pop-up windows after a page has loaded!"},
    {"Force Popups To Have Browser Controls",
     "This modifier will enable every pop-up window also includes some basic browser controls (like the location "
     "bar, forward and back buttons, and so on)!"},
    {"Suppress JavaScript Errors", "Kills JavaScript error messages from poping up!"},
    {"Kill Warning Boxes", "Kills JavaScript pop-up message boxes asking you to press OK to continue!"},
    {"Stop Browser Window Resizing",
     "This modifier will disables certain JavaScript commands used by pages to change the size or position of "
     "your browser's window (often to make it full screen)!"},
    {"Stop Status Bar Scrollers", "This Modifier will disable the JavaScript command to send text to the status bar!"},
    {"Parental Control", "This Modifier will blocks access to web sites that are unsuitable for your children!"},
}};

// Fixed and lower case. "fuck" occurs twice; harmless, only whether some word
// occurs matters.
inline constexpr std::array<std::string_view, 21> ParentalWordList = {{
    "pussy", "fuck", "whore", "slut", "shit", "asshole", "bitch", "cunt", "vagina", "penis", "jackass",
    "fucker", "faggot", "fag", "horny", "gay", "dickhead", "fuck", "boobs", "tits", "porn",
}};

// What a page blocked by Parental Control becomes: it closes its own window.
inline constexpr std::string_view kSelfClosingPage =
    "<body onload=\"javascript:dummy=window.self; dummy.opener=window.self; dummy.close();\"> </body>";

// The engine switch and the row ticks, copied from the page once per change so
// the per-page handler reads plain values.
struct HtmlModifierSettings {
    bool enabled = true;
    std::array<bool, kHtmlModifierCount> rows{};

    bool ticked(int row) const { return row >= 0 && row < kHtmlModifierCount && rows[row]; }

    // Program.Cfg section "HtmlModifiers": "Enabled" and "Modifier-0".."Modifier-9".
    static HtmlModifierSettings load(const ConfigStore& store);
    bool save(ConfigStore& store) const;
};

enum class HtmlAction { Unchanged, Wrapped, Blocked };

// Some word of ParentalWordList occurs in page, ASCII letter case ignored; one
// pass over the page whatever its size.
bool containsParentalWord(QByteArrayView page);

// The leading and trailing script blocks for these settings (version text as
// UTF-8), each line ended by CR LF.
QByteArray htmlLeadingBlock(const HtmlModifierSettings& settings, QByteArrayView versionText);
QByteArray htmlTrailingBlock(const HtmlModifierSettings& settings);

// The handler of the engine's complete-page event: body is the whole decoded
// page and is changed in place. Nothing happens while the engine is off or the
// page is empty; a page holding a listed word (with Parental Control ticked)
// becomes kSelfClosingPage; any other page is wrapped by the two blocks.
HtmlAction HttpProxyRemoteHtml(const HtmlModifierSettings& settings, QByteArrayView versionText, QByteArray& body);

} // namespace cloakly
