/*
 * Builds the browser setup page's widgets inside a page the caller supplies: a bold heading, the
 * rows made by BrowserRows, a row of buttons and a group of ten clickable help captions. The
 * enable and disable proxy buttons form an exclusive checkable pair. Because of that,
 * setEnablePressed only has to check one of them and the group clears the other. Each help caption
 * passes its topic number to onHelpTopic, which is read at click time and so may be assigned after
 * construction.
 */
#include "browser/ui/BrowserSetupPage.h"
#include "core/ui/DialogLayout.h"

#include <QButtonGroup>
#include <QFont>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

namespace cloakly {

namespace {

// A label that reads like a link and reports a click.
class HelpLink : public QLabel {
public:
    HelpLink(const QString& text, std::function<void()> clicked, QWidget* parent)
        : QLabel(text, parent)
        , m_clicked(std::move(clicked))
    {
        // Plain text keeps a caption from being read as rich text. The underline, pointing cursor
        // and the palette's link colour make the label look like a link.
        setTextFormat(Qt::PlainText);
        setCursor(Qt::PointingHandCursor);
        QFont f = font();
        f.setUnderline(true);
        setFont(f);
        setForegroundRole(QPalette::Link);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // Fires only when the left button is released inside the label, so pressing and then
        // dragging off the label cancels the click.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            m_clicked();
    }

private:
    std::function<void()> m_clicked;
};

} // namespace

// Ten captions, each with the object name its label gets and the topic number passed to
// onHelpTopic. The constructor lays them out in this order.
const BrowserSetupPage::HelpLabel BrowserSetupPage::kHelpLabels[10] = {
    {"lblExp6", "Internet Explorer 6.xx", 167}, {"lblExp5", "Internet Explorer 5.xx", 161},
    {"lblExp4", "Internet Explorer 4.xx", 162}, {"lblExp3", "Internet Explorer 3.xx", 163},
    {"lblExp2", "Internet Explorer 2.xx", 164}, {"lblNT", "Internet Explorer (NT)", 165},
    {"lblNS4", "Netscape 4.xx", 166},           {"lblNS3", "Netscape 3.xx - 2.xx", 168},
    {"lblNS6", "Netscape 6.xx", 169},           {"lblAOL", "Notes for AOL users!", 180},
};

BrowserSetupPage::BrowserSetupPage(QWidget* page, QObject* parent)
    : QObject(parent)
{
    // Reuses the page's vertical layout when it has one; otherwise it gives the page a new one.
    auto* layout = qobject_cast<QVBoxLayout*>(page->layout());
    if (!layout)
        layout = new QVBoxLayout(page);
    auto* heading = new QLabel(QStringLiteral("Browser Detection / Settings ..."), page);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    layout->addWidget(heading);

    rows = BrowserRows::build(page, layout);

    auto* buttons = new QHBoxLayout;
    btnCheckBrowser = namedButton(page, "btnCheckBrowser", "Detect My Browser");
    btnEnableBrowserProxy = namedButton(page, "btnEnableBrowserProxy", "Enable Browser Proxy Config");
    btnDisableBrowserProxy = namedButton(page, "btnDisableBrowserProxy", "Disable Browser Proxy Config");
    // Exclusive means that checking one button of the pair unchecks the other, so exactly one
    // shows pressed. The disable button starts pressed.
    auto* pair = new QButtonGroup(this);
    pair->setExclusive(true);
    for (QPushButton* b : {btnEnableBrowserProxy, btnDisableBrowserProxy}) {
        b->setCheckable(true);
        pair->addButton(b);
    }
    btnDisableBrowserProxy->setChecked(true);
    buttons->addWidget(btnCheckBrowser);
    buttons->addStretch();
    buttons->addWidget(btnEnableBrowserProxy);
    buttons->addWidget(btnDisableBrowserProxy);
    layout->addLayout(buttons);

    auto* help = new QGroupBox(QStringLiteral("If you want to configure your browser manually"), page);
    help->setObjectName(QStringLiteral("ManualConfigGroup"));
    auto* grid = new QGridLayout(help);
    int index = 0;
    for (const HelpLabel& h : kHelpLabels) {
        const int topic = h.topic;
        // topic is copied into the lambda. onHelpTopic is tested on every click, so a click made
        // while no handler is set does nothing.
        auto* link = new HelpLink(QLatin1String(h.caption), [this, topic] {
            if (onHelpTopic)
                onHelpTopic(topic);
        }, help);
        link->setObjectName(QLatin1String(h.name));
        // Fills five rows per column: indexes 0..4 go down the first column and 5..9 down the
        // second. For example, index 7 ("Netscape 3.xx - 2.xx") lands at row 2, column 1.
        grid->addWidget(link, index % 5, index / 5);
        ++index;
    }
    layout->addWidget(help);
    layout->addStretch();
}

// Only one button is checked here; the exclusive group unchecks the other.
void BrowserSetupPage::setEnablePressed(bool pressed)
{
    (pressed ? btnEnableBrowserProxy : btnDisableBrowserProxy)->setChecked(true);
}

void BrowserSetupPage::setConfigButtonsEnabled(bool enabled)
{
    btnEnableBrowserProxy->setEnabled(enabled);
    btnDisableBrowserProxy->setEnabled(enabled);
}

} // namespace cloakly
