/*
 * Ties each warning checkbox below root to its "don't show again" flag in ConfigStore. A box is
 * checked when its warning is shown, which means the flag is false. The constructor connects each
 * box's toggle to a write, and load fills the boxes without setting off those writes. Both the
 * constructor and load skip a box whose name is not found.
 */
#include "core/ui/MessageSettings.h"

#include "core/ConfigStore.h"

#include <QCheckBox>
#include <QSignalBlocker>

namespace cloakly {

const MessageSettings::Box MessageSettings::kBoxes[7] = {
    {"cbShowCloseMessage", "CloseAppWarning"},
    {"cbShowTransparentSelected", "TransparentProxy"},
    {"cbShowDownSelected", "OffProxy"},
    {"cbShowUncheckedSelected", "UnCheckedProxy"},
    {"cbShowAnonymousSelected", "IPHideWarning"},
    {"cbShowAnalyzeOverCloaklyFailMessage", "OverCloaklyMessage"},
    {"cbShowAnalyzeOverKestruneFailMessage", "OverKestruneMessage"},
};

MessageSettings::MessageSettings(QWidget& root, ConfigStore& store, QObject* parent)
    : QObject(parent)
    , m_root(root)
    , m_store(store)
{
    for (const Box& b : kBoxes) {
        QCheckBox* box = m_root.findChild<QCheckBox*>(QLatin1String(b.name));
        if (!box)
            continue;
        const QString key = QLatin1String(b.key);
        // Unchecking a box stores true for its key at once, and checking it stores false.
        connect(box, &QCheckBox::toggled, this, [this, key](bool shown) { SetDontShowAgain(m_store, key, !shown); });
    }
}

void MessageSettings::load()
{
    for (const Box& b : kBoxes) {
        if (QCheckBox* box = m_root.findChild<QCheckBox*>(QLatin1String(b.name))) {
            // Blocks toggled while the box is filled, so loading a value does not write it
            // straight back to the store.
            const QSignalBlocker block(box);
            box->setChecked(!DontShowAgain(m_store, QLatin1String(b.key)));
        }
    }
}

} // namespace cloakly
