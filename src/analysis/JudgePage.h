#pragma once

#include <QByteArray>
#include <QList>

namespace cloakly {

// The first bytes of every judge page; the analyzer knows its own judge by it.
inline constexpr char kJudgeMarker[] = "<!Created by #Kestrune#>";

// The judge's whole answer to a request: a status line with the request's
// version, then an HTML page echoing the request's header lines, each as
// "HDR" n ") " line "<BR>" CR LF, where n counts every line from 1 in arrival
// order. Lines holding "host:" in any letter case (Host, X-Forwarded-Host) are
// left out but keep their numbers: the analyzer's own Host line tells nothing
// about a proxy, and leaving out only lines named exactly "Host" would hide a
// proxy that writes it in another case.
QByteArray JudgePage(const QByteArray& version, const QList<QByteArray>& headerLines);

} // namespace cloakly
