#pragma once

#include <QString>

#include <memory>

namespace cloakly {

class HttpClient;
class IpCheckerPage;
class TfrmMain;
class UserPrompts;
struct LifeHooks;

// The analysis subsystem composed into the main window: the shared HTTP client
// and the IP checker page, with their start-up and shutdown entries.
class AnalysisIntegration {
public:
    AnalysisIntegration(TfrmMain& frame, UserPrompts& prompts, LifeHooks& hooks);
    ~AnalysisIntegration();

    HttpClient& httpClient() { return *m_client; }
    IpCheckerPage& ipChecker() { return *m_ipChecker; }

private:
    std::unique_ptr<HttpClient> m_client;
    IpCheckerPage* m_ipChecker = nullptr;  // owned by the frame
};

} // namespace cloakly
