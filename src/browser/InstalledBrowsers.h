#pragma once

#include <QString>

namespace cloakly {

class Registry;

// What the registry says about the two browser families the program configures.

// Internet Explorer's major version from its "Version" value: 4.40.308 is "1",
// 4.40.520 "2", 4.70 "3", 4.71 and 4.72 "4", 5.00 "5", 5.50 "5.5", 6 or later
// "6"; empty for anything else.
QString IeMajorVersion(const QString& version);

struct IeInstallation {
    bool installed = false;
    QString version;  // as IeMajorVersion gives it
};
// Installed when the machine key "Software\Microsoft\Internet Explorer" exists.
IeInstallation DetectInternetExplorer(const Registry& registry);

struct NetscapeInstallation {
    bool installed = false;  // "Software\Netscape" exists
    QString version;         // the first sub-key's "CurrentVersion", in listing order
};
NetscapeInstallation DetectNetscape(const Registry& registry);

// The detection's closing status line for the browsers found; empty when none.
QString DetectedStatusText(bool ie, bool netscape);

} // namespace cloakly
