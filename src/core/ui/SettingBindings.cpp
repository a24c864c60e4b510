/*
 * Ties a spin box or check button to one settings key by giving Settings a getter and a setter.
 */
#include "core/ui/SettingBindings.h"

#include "core/Settings.h"

#include <QAbstractButton>
#include <QSpinBox>

#include <algorithm>

namespace cloakly {

void bindSpinBox(Settings& settings, const char* section, const char* key, QSpinBox* edit)
{
    // Text that is not a number reads as 0 before clamping; with range 1..60, "250" becomes 60.
    settings.bind(
        section, key, [edit] { return QString::number(edit->value()); },
        [edit](const QString& v) { edit->setValue(std::clamp(v.toInt(), edit->minimum(), edit->maximum())); });
}

void bindCheckBox(Settings& settings, const char* section, const char* key, QAbstractButton* box)
{
    settings.bindBool(section, key, [box] { return box->isChecked(); }, [box](bool on) { box->setChecked(on); });
}

} // namespace cloakly
