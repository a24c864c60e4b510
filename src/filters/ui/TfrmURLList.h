#pragma once

#include "filters/UrlLists.h"

#include <QDialog>
#include <QList>

class QPushButton;
class QTreeWidget;

namespace cloakly {

class ConfigStore;
class UserPrompts;

// The editor of one URL list: its rows with "Add", "Remove", "Modify" and
// "Close". It edits a copy; editList puts the rows back when it closes.
class TfrmURLList : public QDialog {
    Q_OBJECT
public:
    TfrmURLList(UrlListKind kind, const QList<UrlLists::Entry>& rows, UserPrompts& prompts,
                QWidget* parent = nullptr);

    // Runs the editor for one list; however it is closed, the list becomes the
    // editor's rows and all five lists are written to the store.
    static void editList(UrlLists& lists, UrlListKind kind, ConfigStore& store, UserPrompts& prompts,
                         QWidget* parent = nullptr);

    // The rows as shown, in their order.
    QList<UrlLists::Entry> rows() const;

    void btnAddClick();
    void btnRemoveClick();
    void btnModifyClick();

    QTreeWidget* URLList = nullptr;
    QPushButton* btnAdd = nullptr;
    QPushButton* btnRemove = nullptr;
    QPushButton* btnModify = nullptr;
    QPushButton* btnClose = nullptr;

public Q_SLOTS:
    // The close box and Escape close the editor like "Close".
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Asks the list's questions, every one even after an empty answer; false
    // unless all answers are non-empty.
    bool askEntry(const UrlLists::Entry& initial, UrlLists::Entry& answer);
    int selectedRow() const;

    const UrlListInfo& m_info;
    UserPrompts& m_prompts;
};

} // namespace cloakly
