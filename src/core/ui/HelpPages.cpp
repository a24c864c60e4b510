/*
 * Opens help pages bundled as Qt resources under ":/help" through the opener. Before any page is
 * opened, every file in that resource folder is copied into m_folder, and then the opener gets the
 * file URL of the wanted page. Topic numbers map to page names through a fixed table, and several
 * numbers can share one page. The forum skips the copy and hands the opener the address from
 * Endpoints. The opener and the folder are settled once in the constructor.
 */
#include "core/ui/HelpPages.h"

#include "core/Endpoints.h"
#include "platform/SafeFileWriter.h"

#include <QDebug>
#include <QDesktopServices>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QStandardPaths>

// The pages live in a static library: without a reference the linker would drop
// the resource's registration. Q_INIT_RESOURCE cannot stand inside a namespace.
static void initHelpResource()
{
    Q_INIT_RESOURCE(help);
}

namespace cloakly {

namespace {

// One row of the topic table: a help topic number and the page file it opens.
struct Topic {
    int number;
    const char* page;
};

// topicPage searches these rows in order and takes the first matching number. All six Internet
// Explorer topics therefore open one page, and a number not listed here has no page.
constexpr Topic kTopics[] = {
    {HelpPages::kWhatIsCloakly, "what-is-cloakly.html"},
    {HelpPages::kHowCanIStart, "how-can-i-start.html"},
    {HelpPages::kWhatsNew, "whats-new.html"},
    {HelpPages::kSetupIE6, "browser-internet-explorer.html"},
    {HelpPages::kSetupIE5, "browser-internet-explorer.html"},
    {HelpPages::kSetupIE4, "browser-internet-explorer.html"},
    {HelpPages::kSetupIE3, "browser-internet-explorer.html"},
    {HelpPages::kSetupIE2, "browser-internet-explorer.html"},
    {HelpPages::kSetupIENT, "browser-internet-explorer.html"},
    {HelpPages::kSetupNetscape4, "browser-netscape-old.html"},
    {HelpPages::kSetupNetscape3, "browser-netscape-old.html"},
    {HelpPages::kSetupNetscape6, "browser-firefox.html"},
    {HelpPages::kAolNotes, "browser-aol.html"},
};

constexpr const char* kContentsPage = "contents.html";

} // namespace

HelpPages::HelpPages(Opener opener, QString folder)
    : m_opener(std::move(opener))
    , m_folder(std::move(folder))
{
    // Registers the resources before writePages walks ":/help".
    initHelpResource();
    if (!m_opener)
        m_opener = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    if (m_folder.isEmpty())
        m_folder = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)
                   + QStringLiteral("/cloakly/help");
}

QString HelpPages::topicPage(int topic)
{
    for (const Topic& t : kTopics) {
        if (t.number == topic)
            return QString::fromLatin1(t.page);
    }
    return QString();
}

bool HelpPages::openTopic(int topic)
{
    const QString page = topicPage(topic);
    // An unknown topic returns false before any page is written or the opener is called.
    return !page.isEmpty() && openPage(page);
}

bool HelpPages::openContents()
{
    return openPage(QString::fromLatin1(kContentsPage));
}

bool HelpPages::openForum()
{
    // The forum is a web address, so nothing is written first; the result is whatever the opener
    // returns.
    return m_opener(QUrl(Endpoints::forumPage()));
}

bool HelpPages::openPage(const QString& fileName)
{
    if (!writePages())
        return false;
    // The URL points at the copy just written to m_folder, so relative links between pages reach
    // their sibling files there.
    return m_opener(QUrl::fromLocalFile(QDir(m_folder).filePath(fileName)));
}

bool HelpPages::writePages()
{
    // Written every time: an upgraded program brings upgraded pages.
    if (!QDir().mkpath(m_folder)) {
        qWarning().noquote() << "Help folder not created:" << m_folder;
        return false;
    }
    // Only the files directly inside ":/help" are visited, and each is written flat into m_folder
    // under its own file name.
    QDirIterator pages(QStringLiteral(":/help"), QDir::Files);
    while (pages.hasNext()) {
        const QString source = pages.next();
        QFile file(source);
        // A page that cannot be read or written ends the copy and fails the open; pages written
        // before it stay on disk.
        if (!file.open(QIODevice::ReadOnly))
            return false;
        // SafeFileWriter reports failure as a non-empty text, which is logged with the page's
        // name.
        const QString failure =
            SafeFileWriter::write(QDir(m_folder).filePath(pages.fileName()), file.readAll());
        if (!failure.isEmpty()) {
            qWarning().noquote() << "Help page not written:" << pages.fileName() << failure;
            return false;
        }
    }
    return true;
}

} // namespace cloakly
