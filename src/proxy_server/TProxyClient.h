#pragma once

#include "proxy_server/THttpProxyClient.h"

namespace cloakly {

// The connection class the main window gives the engine: a browser connection
// with what the relay policy keeps per connection.
class TProxyClient : public THttpProxyClient {
public:
    using THttpProxyClient::THttpProxyClient;

    bool AccessDenied = false;
    QByteArray TargetHost;
    double DownloadStartTime = 0;  // ms tick when the outgoing connection came up
    double ReceivedBytes = 0;      // from the web server or next hop
    double UploadStartTime = 0;
    double SentBytes = 0;          // from the browser
    int MonitorItem = -1;          // the connection's monitor row id, -1 none

    bool RemoteConnected = false;  // the outgoing connection was established
};

} // namespace cloakly
