#pragma once

#include <QString>

namespace cloakly {

// Removes files and folders without ever following a link: a link is removed
// as a link, so a link inside a trash or a cache to a folder of documents
// leaves those documents alone. What cannot be removed (no permission) is
// skipped, the walk goes on, and the folder holding it stays.
class TreeRemover {
public:
    // Removes path itself (a file, a link or a whole folder). True when it is gone.
    static bool removeTree(const QString& path);
    // Empties a folder and keeps it. Nothing happens when folder is a link or
    // not a folder. True when it ends empty.
    static bool removeContents(const QString& folder);
    // folder is a real folder, not a link to one.
    static bool isRealFolder(const QString& folder);
};

} // namespace cloakly
