#pragma once

#include "proxy_server/ui/TfrmAddIP.h"

#include <QObject>
#include <QString>

class QAction;
class QMenu;
class QPushButton;
class QRadioButton;
class QTreeWidget;

namespace cloakly {

class AccessRules;
class UserPrompts;

// The "Proxy Access Rules" setup page: the three access modes, the rule list
// and its commands. It builds its controls into the page it is given and keeps
// the rules' mode and rows in step with them, so the next accepted connection
// is judged by what the page shows.
class AccessRulesPage : public QObject {
    Q_OBJECT
public:
    // page must have a QVBoxLayout. rules and prompts outlive the page.
    AccessRulesPage(QWidget* page, AccessRules& rules, UserPrompts& prompts, QObject* parent = nullptr);

    // The reverse lookup behind the "Define" button of "Block IP".
    void setNameLookup(TfrmAddIP::NameLookup lookup) { m_lookup = std::move(lookup); }

    // Replaces the rows with the file's and shows them.
    void loadRules(const QString& path);
    // Writes the rows, or deletes the file when there are none; empty on success.
    QString saveRules(const QString& path) const;
    // Shows the rules' rows again (after they changed elsewhere).
    void refreshList();

    void btnAccessAddClick();
    void miAddAccessIPClick();
    void miAddAccessIPRangeClick();
    void btnAccessRemoveClick();
    void btnAccessModifyClick();
    void cbNoAccessRulesClick();

    QRadioButton* cbNoAccessRules = nullptr;
    QRadioButton* cbLimitAccessOnlyThisPC = nullptr;
    QRadioButton* cbLimitAccessOnlyTheseIP = nullptr;
    QTreeWidget* AccessRulesList = nullptr;
    QPushButton* btnAccessAdd = nullptr;
    QPushButton* btnAccessRemove = nullptr;
    QPushButton* btnAccessModify = nullptr;
    QMenu* AddAccessIPMenu = nullptr;
    QAction* miAddAccessIP = nullptr;
    QAction* miAddAccessIPRange = nullptr;

private:
    // The selected row, or -1.
    int selectedRow() const;
    // Runs "Block IP" on the fields; the address and name to store, or nothing.
    bool askAddress(const QString& from, const QString& to, QString& address, QString& name);
    bool askRange(const QString& from, const QString& to, QString& first, QString& last);

    QWidget* m_page;
    AccessRules& m_rules;
    UserPrompts& m_prompts;
    TfrmAddIP::NameLookup m_lookup;
};

} // namespace cloakly
