#pragma once

class QAbstractButton;
class QSpinBox;

namespace cloakly {

class Settings;

// A setup page's controls handed the keys they show.
// A number from the file outside the box's range is brought into range, not refused.
void bindSpinBox(Settings& settings, const char* section, const char* key, QSpinBox* edit);
void bindCheckBox(Settings& settings, const char* section, const char* key, QAbstractButton* box);

} // namespace cloakly
