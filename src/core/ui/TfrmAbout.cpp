/*
 * Builds a borderless, fixed-size About window with two stacked pages: product name, major.minor
 * version, slogan and a clickable web-site label, or a start-up status text with a progress bar.
 * The about page is added first, so it shows until showLoading switches pages; each showLoading
 * call also advances the bar. An event filter on the web-site label turns hovering into link
 * styling and a left-button release into opening the site in the desktop browser. The window
 * centres itself on its screen whenever it is shown.
 */
#include "core/ui/TfrmAbout.h"

#include <QDesktopServices>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QScreen>
#include <QPushButton>
#include <QStackedWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace cloakly {

namespace {

const char* const ProductName = "Cloakly";

// "2.0.0.1" -> "2.0": the window names the major and minor version only.
QString majorMinor(const QString& versionText)
{
    const QStringList parts = versionText.split(QLatin1Char('.'));
    return QString(parts.value(0, QStringLiteral("0")) + QLatin1Char('.')
                   + parts.value(1, QStringLiteral("0")));
}

} // namespace

TfrmAbout::TfrmAbout(const QString& versionText, const QString& webSiteUrl, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("TfrmAbout"));
    setWindowTitle(QStringLiteral("About"));
    // A fixed size keeps the centring in showEvent working from known numbers.
    setFixedSize(436, 215);

    // Borderless, so the frame has to come from the window itself.
    auto* frame = new QFrame(this);
    frame->setFrameShape(QFrame::Box);
    frame->setFrameShadow(QFrame::Plain);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(frame);

    m_notebook = new QStackedWidget(frame);
    m_notebook->setObjectName(QStringLiteral("AboutNotebook"));
    // Page order matters: index 0 is the about page, which a new QStackedWidget shows first.
    m_notebook->addWidget(buildAboutPage(versionText));
    m_notebook->addWidget(buildLoadingPage());
    auto* frameLayout = new QVBoxLayout(frame);
    // The one-pixel margin keeps the notebook off the frame's box line.
    frameLayout->setContentsMargins(1, 1, 1, 1);
    frameLayout->addWidget(m_notebook);

    // Must come after buildAboutPage, which creates the label this writes to; an empty URL hides
    // the label.
    setWebSiteUrl(webSiteUrl);
}

QWidget* TfrmAbout::buildAboutPage(const QString& versionText)
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("AboutPage"));

    auto* title = new QLabel(QString::fromLatin1(ProductName), page);
    title->setObjectName(QStringLiteral("lblProductName"));
    QFont titleFont = title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 2.2);
    titleFont.setBold(true);
    title->setFont(titleFont);

    auto* version = new QLabel(QString(QString::fromLatin1(ProductName) + QStringLiteral(" Version ")
                                       + majorMinor(versionText)),
                               page);
    version->setObjectName(QStringLiteral("VersionLabel"));
    QFont boldFont = version->font();
    boldFont.setBold(true);
    version->setFont(boldFont);

    auto* slogan =
        new QLabel(QStringLiteral("Everything you need to surf safely on the internet!"), page);
    slogan->setObjectName(QStringLiteral("lblSlogan"));

    m_webSiteLabel = new QLabel(page);
    m_webSiteLabel->setObjectName(QStringLiteral("lblWebSite"));
    m_webSiteLabel->setTextFormat(Qt::PlainText);
    m_webSiteLabel->setCursor(Qt::PointingHandCursor);
    // The label has no link behaviour of its own; its enter, leave and release events are handled
    // in eventFilter.
    m_webSiteLabel->installEventFilter(this);

    auto* ok = new QPushButton(QStringLiteral("Ok"), page);
    ok->setObjectName(QStringLiteral("btnOk"));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(m_webSiteLabel);
    bottom->addStretch();
    bottom->addWidget(ok);

    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(20, 16, 16, 14);
    layout->addWidget(title);
    layout->addWidget(version);
    layout->addSpacing(8);
    layout->addWidget(slogan);
    layout->addStretch();
    layout->addLayout(bottom);
    // Gives the label its unhovered style up front, before any Enter event arrives.
    setLinkHovered(false);
    return page;
}

QWidget* TfrmAbout::buildLoadingPage()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("LoadingPage"));

    auto* title = new QLabel(QString::fromLatin1(ProductName), page);
    QFont titleFont = title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 2.2);
    titleFont.setBold(true);
    title->setFont(titleFont);
    title->setAlignment(Qt::AlignCenter);

    m_statusLabel = new QLabel(page);
    m_statusLabel->setObjectName(QStringLiteral("StatusLabel"));
    m_statusLabel->setAlignment(Qt::AlignCenter);
    m_statusLabel->setTextFormat(Qt::PlainText);
    QFont bold = m_statusLabel->font();
    bold.setBold(true);
    m_statusLabel->setFont(bold);
    m_statusLabel->setStyleSheet(QStringLiteral("color: grey;"));

    m_loadBar = new QProgressBar(page);
    m_loadBar->setObjectName(QStringLiteral("ProgramLoadBar"));
    m_loadBar->setRange(0, 80);
    m_loadBar->setValue(0);
    m_loadBar->setTextVisible(false);

    // Hidden until the first status step, so a bare page shows no empty bar.
    m_statusLabel->hide();
    m_loadBar->hide();

    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(24, 20, 24, 24);
    layout->addStretch();
    layout->addWidget(title);
    layout->addSpacing(12);
    layout->addWidget(m_statusLabel);
    layout->addWidget(m_loadBar);
    layout->addStretch();
    return page;
}

void TfrmAbout::setWebSiteUrl(const QString& url)
{
    m_webSiteUrl = url;
    // The label shows the site without its scheme, as a user would type it.
    QString shown = url;
    for (const QString& scheme : {QStringLiteral("https://"), QStringLiteral("http://")}) {
        if (shown.startsWith(scheme, Qt::CaseInsensitive))
            shown.remove(0, scheme.size());
    }
    // Only one trailing slash is dropped, after the scheme has been stripped without regard to
    // case.
    if (shown.endsWith(QLatin1Char('/')))
        shown.chop(1);
    m_webSiteLabel->setText(shown);
    m_webSiteLabel->setVisible(!url.isEmpty());
}

void TfrmAbout::showLoading(const QString& text)
{
    // The loading page is found by its object name; QStackedWidget reparents its pages to itself,
    // so findChild on the notebook reaches it.
    m_notebook->setCurrentWidget(m_notebook->findChild<QWidget*>(QStringLiteral("LoadingPage")));
    m_statusLabel->setVisible(true);
    m_loadBar->setVisible(true);
    m_statusLabel->setText(text);
    // QProgressBar ignores values past its maximum, so extra steps stay full.
    m_loadBar->setValue(qMin(m_loadBar->value() + 10, m_loadBar->maximum()));
}

void TfrmAbout::showEvent(QShowEvent* event)
{
    // A splash belongs in the middle of the desktop, whatever window owns it.
    if (QScreen* screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
    QDialog::showEvent(event);
}

bool TfrmAbout::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_webSiteLabel) {
        switch (event->type()) {
        case QEvent::Enter:
            setLinkHovered(true);
            break;
        case QEvent::Leave:
            setLinkHovered(false);
            break;
        case QEvent::MouseButtonRelease:
            if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton
                && !m_webSiteUrl.isEmpty())
                QDesktopServices::openUrl(QUrl(m_webSiteUrl));
            break;
        default:
            break;
        }
    }
    // Events are never consumed here, so the label still receives them after its style changes.
    return QDialog::eventFilter(watched, event);
}

void TfrmAbout::setLinkHovered(bool hovered)
{
    m_webSiteLabel->setStyleSheet(hovered ? QStringLiteral("color: blue; text-decoration: underline;")
                                          : QStringLiteral("color: black; text-decoration: none;"));
}

} // namespace cloakly
