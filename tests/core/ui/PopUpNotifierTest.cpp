/*
 * Exercises PopUpNotifier's limits on how many pop-up windows exist and where they are placed.
 * Windows are found among the application's top-level widgets by object name, so the checks count
 * every window still alive, not only the ones the notifier tracks, and compare that with its
 * popUpCount. The tests cover repeating a text (one window, with its timeout restarted) and
 * flooding with distinct texts (capped at what tiles the available area, newest kept, no overlap,
 * all on screen). They also cover reuse of a replaced window's place and windows closed from
 * outside.
 */
#include "core/ui/PopUpNotifier.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QSet>
#include <QTest>

using namespace cloakly;

namespace {

// Every pop-up window alive, shown or not: a window the notifier lost track
// of would still be counted here.
QList<QWidget*> popUpWindows()
{
    QList<QWidget*> result;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        // Matches any top-level widget named PopUp, so windows still alive from an earlier test in
        // the same process are counted too.
        if (w->objectName() == "PopUp")
            result << w;
    }
    return result;
}

QList<QWidget*> shownPopUps()
{
    QList<QWidget*> result;
    for (QWidget* w : popUpWindows()) {
        if (w->isVisible())
            result << w;
    }
    return result;
}

QString popUpText(QWidget* popUp)
{
    auto* label = popUp->findChild<QLabel*>("PopUpText");
    // A window without the PopUpText label gives an empty string rather than dereferencing null.
    return label ? label->text() : QString();
}

int screenful()
{
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // How many windows tile the available area: whole columns times whole rows, with partial ones
    // dropped. For example, an area 1000 wide and 700 high with windows 100 by 200 gives 10 * 3 =
    // 30.
    return (area.width() / PopUpNotifier::Width) * (area.height() / PopUpNotifier::Height);
}

bool noPopUpsLeft()
{
    // Spins the event loop for up to five seconds, so timers and deferred deletions run, until no
    // PopUp window is alive.
    return QTest::qWaitFor([] { return popUpWindows().isEmpty(); }, 5000);
}

} // namespace

TEST(PopUpNotifierTest, RepeatedTextKeepsOneWindowAndRestartsItsTimeout)
{
    PopUpNotifier notifier;
    notifier.ShowPopup("Big Exception!", 300);
    // Shown with the first one and timing out with it: tells when the first
    // time-out would have ended.
    notifier.ShowPopup("clock", 300);
    QElapsedTimer elapsed;
    elapsed.start();
    // Repeating the first text, 1000 times within its first 300 ms, only restarts that window's
    // timeout with 1500 ms, so two windows remain.
    for (int i = 0; i < 1000; ++i)
        notifier.ShowPopup("Big Exception!", 1500);

    ASSERT_EQ(popUpWindows().size(), 2);
    EXPECT_EQ(notifier.popUpCount(), 2);
    QPointer<QWidget> repeated;
    for (QWidget* w : popUpWindows()) {
        if (popUpText(w) == "Big Exception!")
            repeated = w;
    }
    ASSERT_TRUE(repeated);

    // The clock window ends at the first window's original time-out, and the repeated window must
    // still be showing after it.
    ASSERT_TRUE(QTest::qWaitFor([] { return popUpWindows().size() == 1; }, 3000));
    ASSERT_TRUE(repeated);
    EXPECT_TRUE(repeated->isVisible());
    EXPECT_EQ(notifier.popUpCount(), 1);

    EXPECT_TRUE(QTest::qWaitFor([&] { return repeated.isNull(); }, 5000));
    EXPECT_GE(elapsed.elapsed(), 1300); // timers may fire slightly early
    EXPECT_EQ(notifier.popUpCount(), 0);
}

TEST(PopUpNotifierTest, DistinctTextsStayWithinAScreenfulShowingTheNewestWithoutOverlap)
{
    const int limit = screenful();
    ASSERT_GT(limit, 1);
    PopUpNotifier notifier;
    // Every text is new, so once the screen is full each further one replaces the oldest window;
    // only the last limit texts survive.
    for (int i = 0; i < 1000; ++i)
        notifier.ShowPopup(QString("notice %1").arg(i), 300);

    // Replaced windows are gone at once, not merely hidden.
    const QList<QWidget*> shown = popUpWindows();
    ASSERT_EQ(shown.size(), limit);
    EXPECT_EQ(notifier.popUpCount(), limit);

    QSet<QString> expected;
    for (int i = 1000 - limit; i < 1000; ++i)
        expected << QString("notice %1").arg(i);
    QSet<QString> texts;
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    for (QWidget* w : shown) {
        EXPECT_TRUE(w->isVisible());
        texts << popUpText(w);
        // Each window's frame, title bar included, lies within the available area and overlaps no
        // other window.
        EXPECT_TRUE(area.contains(w->frameGeometry()));
        for (QWidget* other : shown) {
            if (other != w) {
                EXPECT_FALSE(w->frameGeometry().intersects(other->frameGeometry()))
                    << popUpText(w).toStdString() << " over " << popUpText(other).toStdString();
            }
        }
    }
    EXPECT_EQ(texts, expected);

    // Time-outs still end them all, and the notifier keeps nothing behind.
    EXPECT_TRUE(noPopUpsLeft());
    EXPECT_EQ(notifier.popUpCount(), 0);
    notifier.ShowPopup("after", 5000);
    ASSERT_EQ(shownPopUps().size(), 1);
    // After everything has timed out, a new window returns to the bottom-right corner, so places
    // that were freed are not left occupied.
    EXPECT_EQ(shownPopUps()[0]->frameGeometry().bottomRight(), area.bottomRight());
}

TEST(PopUpNotifierTest, ReplacedPlaceIsReusedAndAWindowClosedFromOutsideIsDropped)
{
    const int limit = screenful();
    PopUpNotifier notifier;
    // Fills the screen exactly, so every further distinct text must replace a window.
    for (int i = 0; i < limit; ++i)
        notifier.ShowPopup(QString("notice %1").arg(i), 5000);
    QWidget* oldest = nullptr;
    QWidget* second = nullptr;
    for (QWidget* w : popUpWindows()) {
        if (popUpText(w) == "notice 0")
            oldest = w;
        if (popUpText(w) == "notice 1")
            second = w;
    }
    ASSERT_TRUE(oldest && second);
    const QPoint oldestPlace = oldest->pos();
    const QPoint secondPlace = second->pos();

    // Repeating the oldest text makes it the newest, so the next one replaces
    // the second.
    notifier.ShowPopup("notice 0");
    notifier.ShowPopup("newcomer", 5000);
    QMap<QString, QPoint> places;
    for (QWidget* w : popUpWindows())
        places.insert(popUpText(w), w->pos());
    EXPECT_EQ(places.size(), limit);
    EXPECT_EQ(places.value("notice 0"), oldestPlace);
    EXPECT_FALSE(places.contains("notice 1"));
    // The newcomer takes the replaced second window's place instead of a new one.
    EXPECT_EQ(places.value("newcomer"), secondPlace);

    // Closed by someone else: it leaves the list, and its text can show again
    // even before the closed window is destroyed.
    QPointer<QWidget> closed;
    QPointer<QWidget> alsoClosed;
    for (QWidget* w : popUpWindows()) {
        if (popUpText(w) == "newcomer")
            closed = w;
        if (popUpText(w) == "notice 0")
            alsoClosed = w;
    }
    // The window is closed from outside the notifier; showing the same text again must open a new
    // visible window rather than treat the closed one as already showing it.
    closed->close();
    notifier.ShowPopup("newcomer", 5000);
    // The count stays at limit: the closed window left the list and the new one took its slot.
    EXPECT_EQ(notifier.popUpCount(), limit);
    int visibleNewcomers = 0;
    for (QWidget* w : shownPopUps())
        visibleNewcomers += popUpText(w) == "newcomer";
    EXPECT_EQ(visibleNewcomers, 1);
    // The closed window is deleted later, after which exactly limit windows are alive.
    ASSERT_TRUE(QTest::qWaitFor([&] { return closed.isNull(); }, 2000));
    EXPECT_EQ(popUpWindows().size(), limit);

    alsoClosed->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return alsoClosed.isNull(); }, 2000));
    // Closing a second window with no replacement lowers the count by one.
    EXPECT_EQ(notifier.popUpCount(), limit - 1);
}
