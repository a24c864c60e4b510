#pragma once

#include <QString>
#include <QUrl>

#include <functional>

namespace cloakly {

// The help menu's pages. They ship inside the program as HTML and are written
// to a folder of their own before the default browser opens them, so links
// between the pages work there. Opening goes through a seam: tests check the
// address without starting a browser.
class HelpPages {
public:
    using Opener = std::function<bool(const QUrl&)>;

    // The topics the help menu names.
    static constexpr int kWhatIsCloakly = 20;
    static constexpr int kHowCanIStart = 50;
    static constexpr int kWhatsNew = 70;

    // Setting a browser up by hand; the browser setup page opens these by number.
    static constexpr int kSetupIE5 = 161;
    static constexpr int kSetupIE4 = 162;
    static constexpr int kSetupIE3 = 163;
    static constexpr int kSetupIE2 = 164;
    static constexpr int kSetupIENT = 165;
    static constexpr int kSetupNetscape4 = 166;
    static constexpr int kSetupIE6 = 167;
    static constexpr int kSetupNetscape3 = 168;  // also Netscape 2
    static constexpr int kSetupNetscape6 = 169;  // Firefox and its family
    static constexpr int kAolNotes = 180;

    // opener: empty means QDesktopServices::openUrl. folder: where the pages are
    // written; empty means $XDG_CACHE_HOME/cloakly/help.
    explicit HelpPages(Opener opener = {}, QString folder = {});

    // Each returns false when the page could not be written or opened, or the
    // topic does not exist.
    bool openTopic(int topic);
    bool openContents();
    bool openForum();  // the maker's forum page (Endpoints)

    QString folder() const { return m_folder; }
    // The page file of a topic; empty for a topic the help does not have.
    static QString topicPage(int topic);

private:
    bool openPage(const QString& fileName);
    bool writePages();

    Opener m_opener;
    QString m_folder;
};

} // namespace cloakly
