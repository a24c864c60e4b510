#pragma once

#include "filters/HtmlModifiers.h"

#include <QObject>

class QCheckBox;
class QLabel;
class QTreeWidget;
class QWidget;

namespace cloakly {

// The "HTML Source Modifier Settings" page: the engine switch, the modifier
// rows with their ticks and the selected row's description. It builds its
// controls into the page it is given; the owner copies settings() into the
// page handler whenever settingsChanged() fires.
class HtmlModifierPage : public QObject {
    Q_OBJECT
public:
    // page must have a QVBoxLayout.
    explicit HtmlModifierPage(QWidget* page, QObject* parent = nullptr);

    int rowCount() const;
    bool rowTicked(int row) const;
    void setRowTicked(int row, bool ticked);

    // The switch and ticks as the handler reads them.
    HtmlModifierSettings settings() const;
    // Shows stored settings (start-up), then runs cbHtmlModifierClick().
    void setSettings(const HtmlModifierSettings& settings);

    // The list and both labels are shown only while the switch is ticked.
    void cbHtmlModifierClick();
    // The info labels follow the selected row.
    void HtmlModifierListChange();

    QCheckBox* cbHtmlModifier = nullptr;
    QTreeWidget* HtmlModifierList = nullptr;
    QLabel* HtmlInfoHeaderLabel = nullptr;
    QLabel* HtmlInfoLabel = nullptr;

Q_SIGNALS:
    void settingsChanged();
};

} // namespace cloakly
