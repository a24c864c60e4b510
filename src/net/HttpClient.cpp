#include "net/HttpClient.h"

namespace cloakly {

// Placeholder until the client lands.
struct HttpClient::Private {};
HttpClient::HttpClient(QObject* parent) : QObject(parent), d(std::make_unique<Private>()) {}
HttpClient::~HttpClient() = default;

} // namespace cloakly
