#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

namespace cloakly {

// Decodes an HTML body by its Content-Encoding before it is rewritten:
// "gzip" (RFC 1952, concatenated members included) and "deflate" (zlib-wrapped,
// or raw as many servers send it). No encoding, or "identity", returns the body
// as it is. Any other encoding, or data that does not decode, gives nullopt:
// the caller then passes the body on as it was received.
std::optional<QByteArray> DecodeBody(const QByteArray& body, QByteArrayView contentEncoding);

} // namespace cloakly
