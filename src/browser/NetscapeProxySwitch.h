#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace cloakly {

class ProxyRestoreRecord;

// Points Mozilla-family profiles at the local proxy and puts them back as they
// were. Before the first change of a profile its lines are recorded (and the
// record saved) so that switching off restores the user's own settings, a
// system or company proxy included, instead of writing "direct" over them.
class NetscapeProxySwitch {
public:
    explicit NetscapeProxySwitch(ProxyRestoreRecord& record);

    // Writes the five proxy lines into the prefs.js of every folder (each ends in
    // a separator). A folder whose record cannot be saved is left untouched.
    void enable(const QStringList& folders, const QByteArray& host, const QByteArray& port);
    // Puts back every recorded profile, listed or not, where the program's values
    // are still there; a line the user changed since stays, and its record goes.
    // A listed profile without a record is switched to direct only while it
    // points at host:port. Folders in keepRecord (profiles in use) are restored
    // but keep their record for the next time.
    void disable(const QStringList& folders, const QByteArray& host, const QByteArray& port,
                 const QStringList& keepRecord = {});

private:
    ProxyRestoreRecord& m_record;
};

} // namespace cloakly
