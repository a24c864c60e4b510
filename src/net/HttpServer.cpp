#include "net/HttpServer.h"

namespace cloakly {

// Placeholder until the server lands.
struct HttpServer::Private {};
HttpServer::HttpServer(QObject* parent) : QObject(parent), d(std::make_unique<Private>()) {}
HttpServer::~HttpServer() = default;

} // namespace cloakly
