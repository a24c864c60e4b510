#pragma once

#include <QHash>
#include <QList>
#include <QObject>

#include <array>
#include <functional>

class QFrame;
class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

namespace cloakly {

class PrivacyTrackPages;
class TrackListView;
class UserPrompts;
struct PrivacyPlaces;

// The selection tree's 18 nodes (groups 0, 6, 11 and 16, tri-state, with their
// leaves), for the page and for the wizard's copy of it.
void FillPrivacyExecuteTree(QTreeWidget& tree);
// A node by its position in the fully expanded tree.
QTreeWidgetItem* PrivacyExecuteNode(const QTreeWidget& tree, int index);

// The privacy page: the navigation tree and its pages, the selection of what to
// clean (PrivacyExecuteTree, mirrored into the four group lists), the group
// clears and the clear of everything selected.
class PrivacyPage : public QObject {
    Q_OBJECT
public:
    // Builds the page inside sheet (the main window's PrivacySheet).
    PrivacyPage(QWidget& sheet, PrivacyPlaces places, UserPrompts& prompts, QObject* parent = nullptr);
    ~PrivacyPage() override;

    QTreeWidget* PrivacyTree = nullptr;
    QStackedWidget* PrivacyPageControl = nullptr;
    QLabel* PrivacyHeaderLabel = nullptr;
    QTreeWidget* PrivacyExecuteTree = nullptr;
    QListWidget* WindowsList = nullptr;
    QListWidget* ExplorerList = nullptr;
    QListWidget* NetscapeList = nullptr;
    QListWidget* ProgramsList = nullptr;
    PrivacyTrackPages& tracks() { return *m_tracks; }

    // Whether the wizard window exists: then the clears ask no question.
    std::function<bool()> wizardExists;

    // The leaves of PrivacyExecuteTree by their index (1-5, 7-10, 12-15, 17).
    static const std::array<int, 14>& leafIndexes();
    QTreeWidgetItem* executeNode(int index) const;
    bool leafChecked(int index) const;
    void setLeafChecked(int index, bool checked);

    void initPrivacyTree();
    void PrivacyTreeChange();
    void PrivacyExecuteTreeClick();
    void WindowsListClick();
    void btnSelectAllPrivacyClick(QPushButton* sender);
    // The group clears and the clear of everything selected return how many
    // selected steps left tracks behind (profiles a running browser holds included).
    int btnClearWindowsClick();
    int btnClearExplorerClick();
    int btnClearNetscapeClick();
    int btnClearProgramsClick();
    int btnClearPrivacyClick();
    // What the "Track Cleaner" button does besides showing the sheet.
    void showTrackCleaner();
    bool clearing() const { return m_clearing; }

private:
    struct Group;
    void buildNavigation(QWidget& sheet);
    void buildMainSheet();
    void buildGroupPage(Group& group, const char* page, const char* list, const QStringList& rows,
                        const char* selectAll, const char* clear, const char* display, const char* label,
                        const char* bar);
    void showPage(const QString& name);
    int runGroup(Group& group, const QList<bool>& rows);
    int runGroupClear(Group& group);
    bool runStep(const Group& group, int row, int& profilesInUse);
    bool checkAllAndDelete(TrackListView& list, void (PrivacyTrackPages::*refresh)(),
                           void (PrivacyTrackPages::*del)());
    void applySelectAll(QPushButton* sender);
    void setListChecks(QListWidget& list, bool checked);
    QList<bool> listChecks(const QListWidget& list) const;

    UserPrompts& m_prompts;
    PrivacyTrackPages* m_tracks = nullptr;
    QList<Group*> m_groups;
    QHash<QPushButton*, int> m_toggles;
    QList<QLabel*> m_pictures;
    bool m_clearing = false;
    bool m_syncing = false;  // the tree and the group lists are being copied into each other
};

} // namespace cloakly
