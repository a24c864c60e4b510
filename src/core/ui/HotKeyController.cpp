#include "core/ui/HotKeyController.h"

#include "core/HotKeyCode.h"
#include "core/UserPrompts.h"
#include "core/ui/HotKeyEdit.h"
#include "platform/GlobalHotKeys.h"

namespace cloakly {

HotKeyController::HotKeyController(HotKeyEdit* proxyChanger, HotKeyEdit* proxyLoader,
                                   GlobalHotKeys& keys, UserPrompts& prompts, QObject* parent)
    : QObject(parent)
    , m_keys(keys)
    , m_prompts(prompts)
{
    m_changer.edit = proxyChanger;
    m_loader.edit = proxyLoader;
    for (Slot* slot : {&m_changer, &m_loader}) {
        Q_ASSERT(slot->edit);
        connect(slot->edit, &HotKeyEdit::changed, this,
                [this, slot](int code) { userChanged(*slot, code); });
    }
    m_keys.onPressed = [this](int code) { pressed(code); };
}

HotKeyController::~HotKeyController()
{
    m_keys.onPressed = nullptr;
    release(m_changer);
    release(m_loader);
}

bool HotKeyController::take(Slot& slot, int code)
{
    if (slot.registered == code)
        return true;
    if (!m_keys.registerKey(code))
        return false;
    release(slot);
    slot.registered = code;
    return true;
}

void HotKeyController::release(Slot& slot)
{
    if (slot.registered != 0)
        m_keys.unregisterKey(slot.registered);
    slot.registered = 0;
}

void HotKeyController::userChanged(Slot& slot, int code)
{
    // The control keeps the value either way, so it is saved and tried again
    // at the next start.
    if (code == HotKeyCode::None) {
        // The user removed the key: give it back to the other programs rather
        // than keep a grab no press can match any more.
        release(slot);
        m_prompts.error(QStringLiteral("No hotkey is specified."));
        return;
    }
    // On failure the control's earlier key stays registered.
    if (!take(slot, code))
        m_prompts.error(HotKeyCode::text(code)
                        + QStringLiteral(" couldn't be assigned to a hotkey!"));
}

bool HotKeyController::registerAtStartup(int code)
{
    bool held = false;
    bool ok = true;
    for (Slot* slot : {&m_changer, &m_loader}) {
        if (slot->edit && slot->edit->code() == code && code != HotKeyCode::None) {
            held = true;
            ok = take(*slot, code) && ok;
        }
    }
    return held && ok;
}

void HotKeyController::pressed(int code)
{
    if (m_changer.edit && m_changer.edit->code() == code && onProxyChanger)
        onProxyChanger();
    if (m_loader.edit && m_loader.edit->code() == code && onProxyLoader)
        onProxyLoader();
}

} // namespace cloakly
