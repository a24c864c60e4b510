#include "core/Endpoints.h"

namespace cloakly {

namespace {
QString fromEnvironment(const char* name, const char* fallback)
{
    const QString value = qEnvironmentVariable(name);
    return value.isEmpty() ? QString::fromLatin1(fallback) : value;
}
} // namespace

QString Endpoints::makerWebSite()
{
    return fromEnvironment("CLOAKLY_MAKER_URL", "http://www.kestrune.com/");
}

} // namespace cloakly
