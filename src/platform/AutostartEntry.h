#pragma once

#include <QString>

namespace cloakly {

// Starting the program at log-on: an XDG autostart entry "Cloakly.desktop" in
// $XDG_CONFIG_HOME/autostart (default ~/.config/autostart). Its presence is
// tested by name, ignoring case.
class AutostartEntry {
public:
    static QString folder();
    static bool exists();
    // Writes the entry; Exec runs executable with workingDir as its folder.
    // Returns an empty string on success, else the reason.
    static QString create(const QString& executable, const QString& workingDir);
    // Deletes every entry of that name in any letter case.
    static QString remove();

    static constexpr const char* kFileName = "Cloakly.desktop";
};

} // namespace cloakly
