#pragma once

#include <QObject>

#include <functional>

class QCheckBox;
class QLabel;
class QPushButton;
class QTreeWidget;
class QWidget;

namespace cloakly {

class HeaderModifiers;

// The "HTTP Header Modifier Settings" setup page: the engine switch, the rule
// list with a tick per row and the selected rule's description. It keeps the
// modifiers' switch and ticks in step with the controls, so the next header
// handled follows what the page shows.
class HeaderModifierPage : public QObject {
    Q_OBJECT
public:
    // page must have a QVBoxLayout. modifiers outlive the page.
    HeaderModifierPage(QWidget* page, HeaderModifiers& modifiers, QObject* parent = nullptr);

    // "Edit List" for the selected row (2 to 6), wired to the URL list editor.
    std::function<void(int row)> onEditList;

    int rowCount() const;
    bool rowTicked(int row) const;
    void setRowTicked(int row, bool ticked);
    // The selected row, or -1.
    int selectedRow() const;

    // Shows the list and labels only while the engine is on; also run once after
    // the settings are loaded.
    void cbHttpHeaderModifierClick();
    void HeaderModifierListChange();
    void btnHeaderButtonClick();

    QCheckBox* cbHttpHeaderModifier = nullptr;
    QTreeWidget* HeaderModifierList = nullptr;
    QLabel* HttpHeaderInfoHeaderLabel = nullptr;
    QLabel* HttpHeaderInfoLabel = nullptr;
    QPushButton* btnHeaderButton = nullptr;

private:
    void updateEditButton();

    HeaderModifiers& m_modifiers;
};

} // namespace cloakly
