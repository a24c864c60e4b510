#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

namespace cloakly {

class GlobalHotKeys;
class HotKeyEdit;
class UserPrompts;

// The two global hot keys of the main window: registers what the user sets in
// ProxyChangerHotKey and ProxyLoaderHotKey, and runs their actions on a press.
class HotKeyController : public QObject {
    Q_OBJECT

public:
    // The controls belong to the frame; keys and prompts must outlive this,
    // which answers keys.onPressed.
    HotKeyController(HotKeyEdit* proxyChanger, HotKeyEdit* proxyLoader, GlobalHotKeys& keys,
                     UserPrompts& prompts, QObject* parent = nullptr);
    ~HotKeyController() override;

    // Start-up registration of a value loaded into one of the controls: every
    // control holding code registers it. False when the key could not be taken
    // (or no control holds code); the caller shows the start-up warning.
    bool registerAtStartup(int code);

    // The actions, run in this order when one press matches both.
    std::function<void()> onProxyChanger;
    std::function<void()> onProxyLoader;

private:
    struct Slot {
        QPointer<HotKeyEdit> edit;
        int registered = 0; // the key this control holds in the system
    };

    void userChanged(Slot& slot, int code);
    bool take(Slot& slot, int code);
    void release(Slot& slot);
    void pressed(int code);

    Slot m_changer;
    Slot m_loader;
    GlobalHotKeys& m_keys;
    UserPrompts& m_prompts;
};

} // namespace cloakly
