#pragma once

#include <QString>
#include <QStringList>

namespace cloakly {

// The dial-up phone book: one entry name per line of "dialup-entries.txt" in
// the platform data folder. A desktop has none, so the device reads "LAN".
class DialUp {
public:
    // folder: where the file lives (empty: the platform data folder).
    static QStringList entries(const QString& folder = {});
};

} // namespace cloakly
