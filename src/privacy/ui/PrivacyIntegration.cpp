/*
 * Puts the privacy page on the main window's PrivacySheet and wires it into the settings, the
 * start-up hooks and the Track Cleaner action. The constructor binds each execute-tree leaf to a
 * stored boolean, registers hooks that set the lists' current rows and copy the tree's checks into
 * them, and connects the button.
 */
#include "privacy/ui/PrivacyIntegration.h"

#include "core/Settings.h"
#include "core/SettingsTable.h"
#include "core/ui/LifeHooks.h"
#include "core/ui/TfrmMain.h"
#include "privacy/ui/PrivacyPage.h"
#include "privacy/ui/PrivacyTrackPages.h"

#include <QAction>

namespace cloakly {

namespace {

// The settings keep the key texts they are given.
const char* const kItemKeys[] = {"PrivacyItem-1",  "PrivacyItem-2",  "PrivacyItem-3",  "PrivacyItem-4",
                                 "PrivacyItem-5",  "PrivacyItem-7",  "PrivacyItem-8",  "PrivacyItem-9",
                                 "PrivacyItem-10", "PrivacyItem-12", "PrivacyItem-13", "PrivacyItem-14",
                                 "PrivacyItem-15", "PrivacyItem-17"};

} // namespace

PrivacyIntegration::PrivacyIntegration(TfrmMain& frame, Settings& settings, UserPrompts& prompts,
                                       const QString& programDir, LifeHooks& hooks)
{
    PrivacyPlaces places;
    places.programDir = programDir;
    // A lambda, so the page reads the stored profile folders at each use. It holds settings by
    // reference, so the Settings object must outlive the page.
    places.profileDirs = [&settings] { return settings.netscapeProfileDirs(); };
    m_page = new PrivacyPage(*frame.page(QStringLiteral("PrivacySheet")), std::move(places), prompts, &frame);

    const auto& leaves = PrivacyPage::leafIndexes();
    // kItemKeys[i] pairs with leaves[i]; both have fourteen entries. Each key's number equals its
    // tree node, e.g. node 7 (the Internet Explorer cookies) is stored as "PrivacyItem-7". The
    // group nodes 0, 6, 11 and 16 are not stored.
    for (size_t i = 0; i < leaves.size(); ++i) {
        const int node = leaves[i];
        PrivacyPage* page = m_page;
        settings.bindBool(sections::Privacy, kItemKeys[i], [page, node] { return page->leafChecked(node); },
                          [page, node](bool on) { page->setLeafChecked(node, on); });
    }
    hooks.initPrivacyTree = [page = m_page] { page->initPrivacyTree(); };
    hooks.applyPrivacySelection = [page = m_page] { page->PrivacyExecuteTreeClick(); };
    QObject::connect(frame.action(QStringLiteral("btnPrivacy")), &QAction::triggered, m_page,
                     [page = m_page] { page->showTrackCleaner(); });
}

void PrivacyIntegration::setWizardExists(std::function<bool()> exists)
{
    // Relies on the constructor having created m_page; the page calls this function before
    // skipping its confirmations.
    m_page->wizardExists = std::move(exists);
}

} // namespace cloakly
