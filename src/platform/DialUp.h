#pragma once

#include <QString>
#include <QStringList>

namespace cloakly {

// The dial-up phone book: "DialUp.Cfg" in the platform data folder, one entry a
// line, its name and, while it is connected, "=" and the IPv4 address of its
// connection. A desktop has no such file, so there are no entries and the
// device reads "LAN".
class DialUp {
public:
    // folder: where the file lives (empty: the platform data folder).
    explicit DialUp(QString folder = {});

    QStringList entries() const;
    // The address of the first connected entry; empty text when none is.
    QString GetDialUpAddress() const;

private:
    struct Entry {
        QString name;
        QString address;
    };
    QList<Entry> read() const;

    QString m_path;
};

} // namespace cloakly
