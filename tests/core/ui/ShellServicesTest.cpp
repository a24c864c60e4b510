/*
 * Tests the hotkey capture control, the controller that registers captured keys, and two small
 * services: pop-up notices and blinking a widget. The hotkey tests use one in-process registry for
 * this program and a second one playing another program, so a key held in one cannot be registered
 * in the other; simulatePress acts as a system-wide press. Typing into a HotKeyEdit emits changed.
 * The controller answers by registering the new code, releasing the old one and reporting failures
 * through ScriptedPrompts.
 */
#include "core/HotKeyCode.h"
#include "core/ui/BlinkService.h"
#include "core/ui/HotKeyController.h"
#include "core/ui/HotKeyEdit.h"
#include "core/ui/PopUpNotifier.h"
#include "platform/InProcessHotKeys.h"
#include "support/ScriptedPrompts.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using namespace cloakly;

namespace {

// A key code combines modifier flags and the key's capital letter or key value by bitwise OR.
constexpr int CtrlAlt = HotKeyCode::Ctrl | HotKeyCode::Alt;
constexpr int CtrlAltK = CtrlAlt | 'K';
constexpr int CtrlAltL = CtrlAlt | 'L';
constexpr int CtrlAltP = CtrlAlt | 'P';

void type(HotKeyEdit& edit, char letter,
          Qt::KeyboardModifiers modifiers = Qt::ControlModifier | Qt::AltModifier)
{
    // Maps a capital letter to its Qt key by offset from Key_A, so L gives Key_A + 11; only A to Z
    // are meaningful, and Ctrl+Alt is the default modifier.
    QTest::keyClick(&edit, Qt::Key(Qt::Key_A + (letter - 'A')), modifiers);
}

// The two controls as the frame hands them over, with a registry standing in
// for the desktop and a second one playing another program.
class HotKeysTest : public ::testing::Test {
protected:
    // Each action appends its name, so ran shows which actions ran and in what order.
    void SetUp() override
    {
        controller.onProxyChanger = [this] { ran << "changer"; };
        controller.onProxyLoader = [this] { ran << "loader"; };
    }
    void TearDown() override
    {
        // Any scripted prompt the test did not use fails it; seen() is printed to show what was
        // actually asked.
        EXPECT_TRUE(prompts.allConsumed()) << prompts.seen().join('\n').toStdString();
    }

    HotKeyEdit changer;
    HotKeyEdit loader;
    InProcessHotKeys keys;
    InProcessHotKeys otherProgram;
    test::ScriptedPrompts prompts;
    // Declared after the controls, registry and prompts it refers to, so they exist when it is
    // built and, since members are destroyed in reverse order, outlive it.
    HotKeyController controller{&changer, &loader, keys, prompts};
    QStringList ran;
};

} // namespace

TEST_F(HotKeysTest, OneShortcutOnBothControlsRunsBothActionsChangerFirst)
{
    // Both controls take P, so one press runs the changer and then the loader.
    type(changer, 'P');
    type(loader, 'P');
    EXPECT_EQ(changer.code(), CtrlAltP);
    EXPECT_EQ(loader.text(), "Ctrl+Alt+P");

    EXPECT_TRUE(InProcessHotKeys::simulatePress(CtrlAltP));
    EXPECT_EQ(ran, QStringList({"changer", "loader"}));

    // The loader moves to another key; the changer still holds P.
    ran.clear();
    type(loader, 'L');
    EXPECT_TRUE(InProcessHotKeys::simulatePress(CtrlAltP));
    EXPECT_TRUE(InProcessHotKeys::simulatePress(CtrlAltL));
    EXPECT_EQ(ran, QStringList({"changer", "loader"}));
    // The changer still holds P, so the other registry is refused it.
    EXPECT_FALSE(otherProgram.registerKey(CtrlAltP));
}

TEST_F(HotKeysTest, ClearingAKeyReportsItKeepsZeroAndGivesTheKeyBack)
{
    type(changer, 'K');
    prompts.expectError("No hotkey is specified.");
    // Backspace clears the control: the controller reports that no key is set, stores zero and
    // releases K, which the other registry can then take.
    QTest::keyClick(&changer, Qt::Key_Backspace);

    EXPECT_EQ(prompts.seen(), QStringList({"No hotkey is specified."}));
    EXPECT_EQ(changer.code(), 0);
    EXPECT_TRUE(changer.text().isEmpty());
    EXPECT_TRUE(otherProgram.registerKey(CtrlAltK));
}

TEST_F(HotKeysTest, AKeyHeldElsewhereIsReportedAndTheControlsOldKeyStays)
{
    // The other program holds L first, so assigning L fails.
    ASSERT_TRUE(otherProgram.registerKey(CtrlAltL));
    type(changer, 'K');

    prompts.expectError("couldn't be assigned");
    type(changer, 'L');
    EXPECT_EQ(prompts.seen(), QStringList({"Ctrl+Alt+L couldn't be assigned to a hotkey!"}));
    EXPECT_EQ(changer.code(), CtrlAltL); // kept, so it is saved and tried at the next start
    // K was released when the control moved to L, even though L could not be registered.
    EXPECT_FALSE(otherProgram.registerKey(CtrlAltK));

    // Once the other program lets go, setting the same key again takes it.
    otherProgram.unregisterKey(CtrlAltL);
    // Typing the same key again retries the registration, which now succeeds.
    type(changer, 'L');
    EXPECT_TRUE(InProcessHotKeys::simulatePress(CtrlAltL));
    EXPECT_EQ(ran, QStringList({"changer"}));
    EXPECT_TRUE(otherProgram.registerKey(CtrlAltK));
}

TEST_F(HotKeysTest, StartupRegistersTheLoadedValuesSilently)
{
    ASSERT_TRUE(otherProgram.registerKey(CtrlAltL));
    changer.setCode(CtrlAltK);
    loader.setCode(CtrlAltL);

    // registerAtStartup registers a stored code for whichever control holds it and reports the
    // result without any prompt; L is held elsewhere and no control holds P, so both give false.
    EXPECT_TRUE(controller.registerAtStartup(CtrlAltK));
    EXPECT_FALSE(controller.registerAtStartup(CtrlAltL));
    EXPECT_FALSE(controller.registerAtStartup(CtrlAltP)); // no control holds it
    EXPECT_TRUE(prompts.seen().isEmpty());

    EXPECT_TRUE(InProcessHotKeys::simulatePress(CtrlAltK));
    EXPECT_EQ(ran, QStringList({"changer"}));

    // The same stored key on both controls: one registration call per control.
    ran.clear();
    loader.setCode(CtrlAltK);
    // Both controls hold K: registration is per control, and one press runs both actions.
    EXPECT_TRUE(controller.registerAtStartup(CtrlAltK));
    EXPECT_TRUE(InProcessHotKeys::simulatePress(CtrlAltK));
    EXPECT_EQ(ran, QStringList({"changer", "loader"}));
}

TEST_F(HotKeysTest, ControllerGoneReleasesItsKeys)
{
    type(changer, 'K');
    {
        HotKeyEdit a, b;
        // This controller registers in the other registry; while it holds P there, this program's
        // registry is refused P.
        HotKeyController second(&a, &b, otherProgram, prompts);
        type(a, 'P');
        EXPECT_FALSE(keys.registerKey(CtrlAltP));
    }
    // Leaving the scope destroyed the second controller, which released P.
    EXPECT_TRUE(keys.registerKey(CtrlAltP));
    keys.unregisterKey(CtrlAltP);
}

TEST(HotKeyEditTest, CapturesCombinationsThatCannotTakeTypingKeysAway)
{
    HotKeyEdit edit;
    QSignalSpy changed(&edit, &HotKeyEdit::changed);

    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int code;
        const char* text;
    };
    const Case cases[] = {
        {Qt::Key_P, Qt::ControlModifier, HotKeyCode::Ctrl | 'P', "Ctrl+P"},
        {Qt::Key_P, Qt::NoModifier, HotKeyCode::Alt | 'P', "Alt+P"},
        {Qt::Key_P, Qt::ShiftModifier, HotKeyCode::Alt | HotKeyCode::Shift | 'P', "Alt+Shift+P"},
        {Qt::Key_F5, Qt::NoModifier, HotKeyCode::Alt | 0x74, "Alt+F5"},
        {Qt::Key_Delete, Qt::ControlModifier, HotKeyCode::Ctrl | 0x2E, "Ctrl+Del"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        changed.clear();
        QTest::keyClick(&edit, c.key, c.modifiers);
        EXPECT_EQ(edit.code(), c.code);
        EXPECT_EQ(edit.text(), QString::fromLatin1(c.text));
        ASSERT_EQ(changed.size(), 1);
        EXPECT_EQ(changed[0][0].toInt(), c.code);
    }

    // Modifiers alone show what is held and set nothing.
    changed.clear();
    // While only modifiers are held, the text lists them with a trailing plus; releasing them
    // restores the last captured key's text without emitting changed.
    QTest::keyPress(&edit, Qt::Key_Control);
    QTest::keyPress(&edit, Qt::Key_Alt, Qt::ControlModifier);
    EXPECT_EQ(edit.text(), "Ctrl+Alt+");
    QTest::keyRelease(&edit, Qt::Key_Alt, Qt::ControlModifier | Qt::AltModifier);
    QTest::keyRelease(&edit, Qt::Key_Control, Qt::ControlModifier);
    EXPECT_EQ(edit.text(), "Ctrl+Del");
    EXPECT_TRUE(changed.isEmpty());

    // Loading a stored value is not a change by the user.
    edit.setCode(HotKeyCode::Alt | 'A');
    EXPECT_EQ(edit.text(), "Alt+A");
    EXPECT_TRUE(changed.isEmpty());
}

namespace {

// Only visible pop-ups, not every live window.
QList<QWidget*> popUps()
{
    QList<QWidget*> result;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->objectName() == "PopUp" && w->isVisible())
            result << w;
    }
    return result;
}

QString popUpText(QWidget* popUp)
{
    auto* label = popUp->findChild<QLabel*>("PopUpText");
    return label ? label->text() : QString();
}

} // namespace

TEST(PopUpNotifierTest, ShowsTheTextInTheCornerForTwoSeconds)
{
    PopUpNotifier notifier;
    QElapsedTimer elapsed;
    elapsed.start();
    // No timeout is given; the window must be destroyed, not just hidden, and no sooner than about
    // 1.8 seconds later.
    notifier.ShowPopup("Proxy Changed!");

    const QList<QWidget*> shown = popUps();
    ASSERT_EQ(shown.size(), 1);
    QWidget* popUp = shown[0];
    EXPECT_EQ(popUp->windowTitle(), "Cloakly Message");
    EXPECT_EQ(popUp->size(), QSize(148, 121));
    EXPECT_EQ(popUpText(popUp), "Proxy Changed!");
    EXPECT_EQ(popUp->findChild<QLabel*>("PopUpText")->alignment(), Qt::AlignCenter);
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // The frame, title bar included, lines up with the bottom-right corner of the available area.
    EXPECT_EQ(popUp->frameGeometry().bottomRight(), area.bottomRight());

    QPointer<QWidget> guard(popUp);
    EXPECT_TRUE(QTest::qWaitFor([&] { return guard.isNull(); }, 5000)); // closed and destroyed
    EXPECT_GE(elapsed.elapsed(), 1800); // timers may fire slightly early
}

TEST(PopUpNotifierTest, PopUpsCascadeWhileVisibleAndFreeTheirPlaces)
{
    PopUpNotifier notifier;
    notifier.ShowPopup("first", 300);
    notifier.ShowPopup("second", 5000);
    notifier.ShowPopup("third", 5000);

    QList<QWidget*> shown = popUps();
    ASSERT_EQ(shown.size(), 3);
    // Sorted bottom first by falling y: the first window sits lowest and each later one stacks
    // above the previous one by one window height, 121.
    std::sort(shown.begin(), shown.end(), [](QWidget* a, QWidget* b) { return a->y() > b->y(); });
    EXPECT_EQ(popUpText(shown[0]), "first");
    EXPECT_EQ(popUpText(shown[2]), "third");
    for (int i = 1; i < 3; ++i) {
        EXPECT_EQ(shown[i]->x(), shown[0]->x());
        EXPECT_EQ(shown[i - 1]->y() - shown[i]->y(), 121); // stacked, not overlapping
    }
    const QPoint corner = shown[0]->pos();

    // The first one times out alone; the next message takes its place.
    ASSERT_TRUE(QTest::qWaitFor([] { return popUps().size() == 2; }, 3000));
    notifier.ShowPopup("fourth", 5000);
    QWidget* fourth = nullptr;
    for (QWidget* w : popUps()) {
        if (popUpText(w) == "fourth")
            fourth = w;
    }
    ASSERT_TRUE(fourth);
    // The new window takes the freed bottom place instead of stacking above the third.
    EXPECT_EQ(fourth->pos(), corner);
}

TEST(BlinkServiceTest, BlinksTheTargetAndStopsVisible)
{
    QWidget page;
    auto* first = new QPushButton("Analyze List", &page);
    auto* second = new QPushButton("Extract From Web", &page);
    page.show();

    BlinkService blink;
    // The timer is owned by the service, named, set to 500 ms, and runs only while a target is
    // blinking.
    QTimer* timer = blink.blinkTimer();
    EXPECT_EQ(timer->objectName(), "BlinkTimer");
    EXPECT_EQ(timer->interval(), 500);
    EXPECT_FALSE(timer->isActive());

    blink.StartBlink(first);
    EXPECT_TRUE(timer->isActive());
    ASSERT_TRUE(QTest::qWaitFor([&] { return first->isHidden(); }, 2000));
    // Each timer tick toggles the target between hidden and shown.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !first->isHidden(); }, 2000));

    // A new target while the old one is hidden: the old one comes back.
    ASSERT_TRUE(QTest::qWaitFor([&] { return first->isHidden(); }, 2000));
    blink.StartBlink(second);
    EXPECT_TRUE(first->isVisible());
    ASSERT_TRUE(QTest::qWaitFor([&] { return second->isHidden(); }, 2000));

    // Stopping the blink leaves the target shown and clears it.
    blink.StopBlink();
    EXPECT_FALSE(timer->isActive());
    EXPECT_TRUE(second->isVisible());
    EXPECT_EQ(blink.target(), nullptr);
}
