/*
 * Defines the fixed list of setting keys that Settings builds its slots from, in the order the
 * shutdown write uses. Each row gives the section, the key, the type, the default in stored text
 * form, and whether the key is read at start and written at close. settingKeys() exposes the
 * constexpr array as a span. The rows live in static storage, so the pointers Settings keeps to
 * them stay valid for the whole run.
 */
#include "core/SettingsTable.h"

#include "core/Endpoints.h"

#include <array>

namespace cloakly {

namespace {

using T = SettingType;
// Short aliases keep each row on one line. Settings matches sections by their text, so these are
// interchangeable with the sections constants.
constexpr const char* PS = sections::ProxySetup;
constexpr const char* PG = sections::ProgramSetup;
constexpr const char* BS = sections::BrowserSetup;
constexpr const char* ES = sections::ExtractorSetup;
constexpr const char* PV = sections::Privacy;
constexpr const char* HM = sections::HtmlModifiers;
constexpr const char* HH = sections::HeaderModifiers;

// Row order is the write order, so moving a row changes where its line lands in the file. Integer
// and boolean defaults are parsed with toInt, so they must be decimal text, such as "20", or
// "1"/"0" for booleans. Rows with readAtStart false keep their default until set, and rows with
// writeAtClose false are loaded but never written back. Keys that repeat across sections, like
// "Enabled", stay distinct because the section is part of the index key.
constexpr SettingKey kKeys[] = {
    {PS, "ProxyAddress", T::Text, "All Addresses!", true, true},
    {PS, "ProxyPort", T::Text, "8080", true, true},
    {PS, "DefaultProxyIP", T::Text, "", false, true},
    {PS, "LastDefaultProxyIP", T::Text, "", true, true},
    {PS, "LastDefaultProxyURL", T::Text, "", true, true},
    {PS, "ProxyTimeout", T::Integer, "20", true, true},
    {PS, "MaxProxyAnalyzerThread", T::Integer, "20", true, true},
    {PS, "ProxyDefineTimeout", T::Integer, "10", true, true},
    {PS, "MaxProxyDefinerThread", T::Integer, "10", true, true},
    {PS, "RotateProxy", T::Boolean, "0", true, true},
    {PS, "ProxyCountEdit", T::Integer, "10", true, true},
    {PS, "CheckNewVersion", T::Boolean, "1", true, true},

    {PG, "ProgramVersion", T::Text, "", true, false},
    {PG, "StayOnTop", T::Boolean, "0", true, true},
    {PG, "ActivateAfterRun", T::Boolean, "1", true, true},
    {PG, "ShowWarningBox", T::Boolean, "0", true, true},
    {PG, "GoSysTray", T::Boolean, "0", true, true},
    {PG, "DetemineIPAfterRun", T::Boolean, "0", true, true},
    {PG, "DirectConnection", T::Boolean, "1", true, true},
    {PG, "WizardViewed", T::Boolean, "0", true, false},
    {PG, "AutoConfigViewed", T::Boolean, "0", true, false},
    {PG, "AnalyzeForHTTP", T::Boolean, "1", true, true},
    {PG, "UseLocalServer", T::Boolean, "1", true, true},
    {PG, "UseRemoteServer", T::Boolean, "0", true, true},
    {PG, "UseThirdParty", T::Boolean, "0", true, true},
    {PG, "AnalyzeForSSL", T::Boolean, "1", true, true},
    // Empty here: these two name hosts outside this machine, so their defaults
    // come from Endpoints (see Settings), where tests can point them at loopback.
    {PG, "SSLTestPage", T::Text, "", true, true},
    {PG, "AnalyzeForTunneling", T::Boolean, "1", true, true},
    {PG, "TunnelingTestPage", T::Text, "", true, true},
    {BS, "ThirdPartyURL", T::Text, "", true, true},
    {PG, "CheckProxyDomain", T::Boolean, "0", true, true},
    {PG, "LoadOnlyIPProxyServers", T::Boolean, "1", true, true},
    {PG, "AutoSetBrowser", T::Boolean, "0", true, true},
    {BS, "IE_Installed", T::Boolean, "0", true, true},
    {BS, "IE_Version", T::Text, "", true, true},
    {BS, "IE_Config", T::Boolean, "1", true, true},
    {BS, "Netscape_Installed", T::Boolean, "0", true, true},
    {BS, "Netscape_Version", T::Text, "", true, true},
    {BS, "Netscape_Config", T::Boolean, "0", true, true},
    {PG, "Favorite_HotKey", T::Integer, "0", true, true},
    {PG, "ProxyLoader_HotKey", T::Integer, "0", true, true},
    {PG, "cbNoAccessRules", T::Boolean, "1", true, true},
    {PG, "cbLimitAccessOnlyThisPC", T::Boolean, "0", true, true},
    {PG, "cbLimitAccessOnlyTheseIP", T::Boolean, "0", true, true},
    // Where the judge, the update files and support mail go (Endpoints);
    // written back as read, so a user's own server stays set.
    {PG, "MakerServer", T::Text, Endpoints::kDefaultMakerServer, true, true},

    {ES, "AcceptablePortEdit", T::Text, kDefaultAcceptablePorts, true, true},
    {ES, "MaxExtractorCountEdit", T::Integer, "10", true, true},
    {ES, "MaximumExtractionEdit", T::Integer, "500", true, true},

    {PV, "PrivacyItem-1", T::Boolean, "0", true, true},
    {PV, "PrivacyItem-2", T::Boolean, "0", true, true},
    {PV, "PrivacyItem-3", T::Boolean, "0", true, true},
    {PV, "PrivacyItem-4", T::Boolean, "0", true, true},
    {PV, "PrivacyItem-5", T::Boolean, "0", true, true},
    {PV, "PrivacyItem-7", T::Boolean, "0", true, true},
    {PV, "PrivacyItem-8", T::Boolean, "0", true, true},
    {PV, "PrivacyItem-9", T::Boolean, "0", true, true},
    {PV, "PrivacyItem-10", T::Boolean, "0", true, true},
    {PV, "PrivacyItem-12", T::Boolean, "0", true, true},
    {PV, "PrivacyItem-13", T::Boolean, "0", true, true},
    {PV, "PrivacyItem-14", T::Boolean, "0", true, true},
    {PV, "PrivacyItem-15", T::Boolean, "0", true, true},
    {PV, "PrivacyItem-17", T::Boolean, "0", true, true},

    {HM, "Enabled", T::Boolean, "1", true, true},
    {HM, "Modifier-0", T::Boolean, "0", true, true},
    {HM, "Modifier-1", T::Boolean, "0", true, true},
    {HM, "Modifier-2", T::Boolean, "0", true, true},
    {HM, "Modifier-3", T::Boolean, "0", true, true},
    {HM, "Modifier-4", T::Boolean, "0", true, true},
    {HM, "Modifier-5", T::Boolean, "0", true, true},
    {HM, "Modifier-6", T::Boolean, "0", true, true},
    {HM, "Modifier-7", T::Boolean, "0", true, true},
    {HM, "Modifier-8", T::Boolean, "0", true, true},
    {HM, "Modifier-9", T::Boolean, "0", true, true},

    {HH, "Enabled", T::Boolean, "1", true, true},
    {HH, "Header-0", T::Boolean, "0", true, true},
    {HH, "Header-1", T::Boolean, "0", true, true},
    {HH, "Header-2", T::Boolean, "0", true, true},
    {HH, "Header-3", T::Boolean, "0", true, true},
    {HH, "Header-4", T::Boolean, "0", true, true},
    {HH, "Header-5", T::Boolean, "0", true, true},
    {HH, "Header-6", T::Boolean, "0", true, true},
    {HH, "Header-7", T::Boolean, "0", true, true},
    {HH, "Header-8", T::Boolean, "0", true, true},
    {HH, "Header-9", T::Boolean, "0", true, true},
    {HH, "Header-10", T::Boolean, "0", true, true},
    {HH, "Header-11", T::Boolean, "0", true, true},
    {HH, "Header-12", T::Boolean, "0", true, true},
};

} // namespace

// The span's length comes from the array itself, so adding a row needs no count kept anywhere
// else.
std::span<const SettingKey> settingKeys()
{
    return kKeys;
}

} // namespace cloakly
