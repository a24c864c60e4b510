#pragma once

class QDialog;
class QFormLayout;
class QAction;
class QLabel;
class QMenu;
class QPushButton;
class QWidget;

namespace cloakly {

// The layout the small entry dialogs share: their fields above a row of
// "Ok" (result Ok) and "Cancel" buttons, the dialog sized to its contents.
// leading, when given, sits at the left of the button row. Returns "Ok".
QPushButton* layOutEntryDialog(QDialog& dialog, QFormLayout* fields, QPushButton* leading = nullptr);

// Puts a subsystem's group on a setup page, taking the page's spare height.
// Pages come with a box layout; one without a layout gets one, and any other
// layout still takes the group rather than leaving it unplaced.
void addGroupToPage(QWidget* page, QWidget* group);

// Controls carry their name as objectName: the program and its tests find them by it.
QPushButton* namedButton(QWidget* parent, const char* name, const char* caption);
QAction* namedAction(QMenu* menu, const char* name, const char* caption);
// A label showing its text as it is, never as markup (texts come from files and peers).
QLabel* namedLabel(QWidget* parent, const char* name, const char* text);

} // namespace cloakly
