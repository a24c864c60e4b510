#pragma once

#include <span>

namespace cloakly {

enum class SettingType { Text, Integer, Boolean };

// One key of Program.Cfg that the activation sequence reads and/or the shutdown
// sequence writes. The default is the stored text form ("1"/"0" for booleans).
struct SettingKey {
    const char* section;
    const char* key;
    SettingType type;
    const char* defaultValue;
    bool readAtStart;
    bool writeAtClose;
};

// Every such key, in the order the shutdown sequence writes them. The profile
// folder list of the Netscape-family browser ("Count", "Location-" i) has a
// variable length and is handled beside the table, right after
// "Netscape_Config".
std::span<const SettingKey> settingKeys();

namespace sections {
inline constexpr const char* ProxySetup = "Proxy Setup";
inline constexpr const char* ProgramSetup = "Program Setup";
inline constexpr const char* BrowserSetup = "Browser Setup";
inline constexpr const char* ExtractorSetup = "Extractor Setup";
inline constexpr const char* Privacy = "Privacy";
inline constexpr const char* HtmlModifiers = "HtmlModifiers";
inline constexpr const char* HeaderModifiers = "HeaderModifiers";
inline constexpr const char* MessagesSetup = "Messages Setup";
} // namespace sections

inline constexpr const char* kDefaultAcceptablePorts = "80;3128;6588;8000;8080;8081;8888;";

} // namespace cloakly
