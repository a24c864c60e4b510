#pragma once

#include <QString>

#include <functional>

namespace cloakly {

// The address of the page a running browser shows. No desktop browser answers
// such a question here, so the answer is empty unless a test provides one.
class BrowserPage {
public:
    using Answerer = std::function<QString(const QString& service)>;

    // service: the browser's name, "Netscape" or "IExplore".
    static QString GetBrowserPageAddress(const QString& service);
    static void setAnswerer(Answerer answerer);
};

} // namespace cloakly
