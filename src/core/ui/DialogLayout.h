#pragma once

class QDialog;
class QFormLayout;
class QPushButton;

namespace cloakly {

// The layout the small entry dialogs share: their fields above a row of
// "Ok" (result Ok) and "Cancel" buttons, the dialog sized to its contents.
// leading, when given, sits at the left of the button row. Returns "Ok".
QPushButton* layOutEntryDialog(QDialog& dialog, QFormLayout* fields, QPushButton* leading = nullptr);

} // namespace cloakly
