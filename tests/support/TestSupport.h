#pragma once

#include <QByteArray>
#include <QString>

namespace cloakly::test {

// Reads a whole file; empty when it does not exist.
QByteArray readFile(const QString& path);
// Writes a whole file (test set-up only: no crash safety needed).
void writeFile(const QString& path, const QByteArray& bytes);

} // namespace cloakly::test
