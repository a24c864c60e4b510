#include "platform/BrowserPage.h"

namespace cloakly {

namespace {

BrowserPage::Answerer& answerer()
{
    static BrowserPage::Answerer instance;
    return instance;
}

} // namespace

QString BrowserPage::GetBrowserPageAddress(const QString& service)
{
    if (!answerer())
        return {};
    // The reply is a list whose first field is the quoted address.
    QString reply = answerer()(service);
    return reply.section(QLatin1Char(','), 0, 0).remove(QLatin1Char('"'));
}

void BrowserPage::setAnswerer(Answerer a)
{
    answerer() = std::move(a);
}

} // namespace cloakly
