#pragma once

#include <QString>

#include <functional>

namespace cloakly {

// What start-up and shutdown ask of the subsystems, in the order they ask it.
// Each subsystem's component fills in its own entries when it is composed into
// the main window; an empty entry is a step whose subsystem is not there yet.
// The save entries return an error text (empty on success).
struct LifeHooks {
    // A stored browser profile folder as kept, or empty when it holds no profile.
    std::function<QString(const QString& folder)> profileFolder;
    std::function<void()> fillModifierLists;      // built-in header/HTML rows, parental words
    std::function<void()> initPrivacyTree;
    std::function<void()> loadFavorites;          // FavoriteProxyList.Cfg, when it exists
    std::function<void()> loadUrlLists;
    std::function<void()> applyPrivacySelection;  // after the settings are read
    std::function<bool(int code)> registerHotKey; // true when the key could be taken
    std::function<void()> loadAccessRules;        // BlockedIP_List.Cfg, when it exists
    std::function<void()> applyOptions;           // analysis and modifier switch handlers
    std::function<void()> loadProxyList;          // ProxyList.Cfg, when it exists
    std::function<void()> showBrowserState;
    std::function<void()> restoreNextHop;         // next hop and connection type
    std::function<void()> startVersionCheck;
    std::function<void()> abortVersionCheck;
    std::function<void()> abortAnalysis;          // the shutdown has begun: end a running check or run
    std::function<void()> abortListCommands;      // ... and a list command's lookup or dialog
    std::function<void()> closeToolWindows;       // ... and the tool windows, which save their place
    std::function<void()> startProxy;             // the local proxy
    std::function<void()> findActiveIP;
    std::function<void()> showBrowserDetection;
    std::function<void()> enableBrowserProxy;
    std::function<void()> openWizard;
    std::function<void()> disableBrowserProxy;    // first step of the shutdown
    std::function<QString()> saveAccessRules;     // write, or delete the file when empty
    std::function<QString()> saveProxyList;
    std::function<QString()> saveFavorites;
    std::function<void()> freeLists;
    // Readable text of a hot-key code, for messages.
    std::function<QString(int code)> hotKeyText;
};

} // namespace cloakly
