/*
 * Builds the frameless, always-on-top monitor window and refreshes it on each timer tick. Each
 * tick raises the window, asks the source for the current connections, computes the figures, and
 * updates the labels, the chart and the two indicators. The constructor reads the window's
 * placement from the store through MonitorGeometry::restore, and closeEvent writes it back. Mouse
 * press, move and release on the window background drag the window, and the release snaps it to
 * the screen under its centre. closeEvent stops the timer and writes the placement before emitting
 * closed.
 */
#include "tools/ui/TfrmBandWidthMonitor.h"

#include "core/ConfigStore.h"
#include "platform/Clock.h"
#include "tools/ui/TrendChart.h"

#include <QCloseEvent>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <climits>

namespace cloakly {

namespace {

// Both pictures and their labels use this side, so the indicator column keeps one width.
constexpr int kPictureSize = 12;

// The connection indicator: a green lamp.
QPixmap connectionPicture()
{
    QPixmap pm(kPictureSize, kPictureSize);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QColor(0, 90, 0));
    p.setBrush(QColor(0, 210, 0));
    p.drawEllipse(QRectF(1.5, 1.5, kPictureSize - 3, kPictureSize - 3));
    return pm;
}

// The tunnel indicator: a padlock.
QPixmap sslPicture()
{
    QPixmap pm(kPictureSize, kPictureSize);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(120, 90, 0), 1.5));
    p.setBrush(Qt::NoBrush);
    // Arc angles are in sixteenths of a degree: 0 to 180*16 draws the upper half-circle, which
    // forms the shackle above the body.
    p.drawArc(QRectF(3, 1, 6, 7), 0, 180 * 16);
    p.drawLine(QPointF(3, 4.5), QPointF(3, 6));
    p.drawLine(QPointF(9, 4.5), QPointF(9, 6));
    p.setPen(QColor(120, 90, 0));
    p.setBrush(QColor(235, 190, 40));
    p.drawRect(QRectF(1.5, 5.5, 9, 6));
    return pm;
}

// Creates the label hidden; CalculateTimerTimer shows or hides it on every tick.
QLabel* indicator(const char* name, const QPixmap& picture, const QString& hint, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setPixmap(picture);
    label->setFixedSize(kPictureSize, kPictureSize);
    label->setToolTip(hint);
    // Showing and hiding the indicator must not shift the texts beside it.
    QSizePolicy keep = label->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    label->setSizePolicy(keep);
    label->hide();
    return label;
}

// Keeps a position computed in 64 bits inside int range. For example, a primary screen at x 0,
// 1920 wide, with a saved width of 200 gives 1720.
int clampToInt(qint64 v)
{
    return int(std::clamp<qint64>(v, INT_MIN, INT_MAX));
}

} // namespace

TfrmBandWidthMonitor::TfrmBandWidthMonitor(const Clock& clock, ConfigStore& store, Source source, QWidget* parent)
    : QWidget(parent, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool)
    , m_clock(clock)
    , m_store(store)
    , m_source(std::move(source))
{
    setObjectName(QStringLiteral("TfrmBandWidthMonitor"));
    setWindowTitle(QStringLiteral("BandWidth Monitor"));
    // A monitor beside the user's work: showing and raising it never takes the focus.
    setAttribute(Qt::WA_ShowWithoutActivating);
    QFont small = font();
    small.setPointSize(8);
    setFont(small);

    // With zero margins, the raised panel frame is the window's own edge.
    auto* outer = new QGridLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // The saved size rules, down to the smallest allowed, whatever the contents ask.
    outer->setSizeConstraint(QLayout::SetNoConstraint);
    auto* panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("Panel"));
    panel->setFrameShape(QFrame::StyledPanel);
    panel->setFrameShadow(QFrame::Raised);
    outer->addWidget(panel);

    auto* grid = new QGridLayout(panel);
    grid->setContentsMargins(3, 2, 3, 3);
    grid->setHorizontalSpacing(4);
    grid->setVerticalSpacing(1);
    auto* uploadCaption = new QLabel(QStringLiteral("Upload Rate"), panel);
    uploadCaption->setObjectName(QStringLiteral("UploadCaption"));
    auto* downloadCaption = new QLabel(QStringLiteral("Download Rate"), panel);
    downloadCaption->setObjectName(QStringLiteral("DownloadCaption"));
    lblUploadRate = new QLabel(BandwidthFigures::idleText(), panel);
    lblUploadRate->setObjectName(QStringLiteral("lblUploadRate"));
    lblDownloadRate = new QLabel(BandwidthFigures::idleText(), panel);
    lblDownloadRate->setObjectName(QStringLiteral("lblDownloadRate"));
    ConnectStatusImage = indicator("ConnectStatusImage", connectionPicture(), QStringLiteral("Connection...!"), panel);
    SSLImage = indicator("SSLImage", sslPicture(), QStringLiteral("SSL Connection...!"), panel);
    btnClose = new QPushButton(QStringLiteral("x"), panel);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->setToolTip(QStringLiteral("Close BandWidth Monitor..."));
    btnClose->setFlat(true);
    btnClose->setFixedSize(14, 14);
    btnClose->setFocusPolicy(Qt::NoFocus);
    Trend = new TrendChart(TrendChart::Look{.initialMaximum = 5, .grid = false}, panel);
    Trend->setMinimumSize(40, 12);
    // A press on the chart drags the window; only a double click does something of its own.
    Trend->setCursor(Qt::ArrowCursor);

    grid->addWidget(uploadCaption, 0, 0);
    grid->addWidget(lblUploadRate, 0, 1);
    grid->addWidget(ConnectStatusImage, 0, 2);
    grid->addWidget(btnClose, 0, 3);
    grid->addWidget(downloadCaption, 1, 0);
    grid->addWidget(lblDownloadRate, 1, 1);
    grid->addWidget(SSLImage, 1, 2);
    grid->addWidget(Trend, 2, 0, 1, 4);
    // When the window is resized, the extra width goes to the rate texts and the extra height to
    // the chart.
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(2, 1);

    connect(btnClose, &QPushButton::clicked, this, &TfrmBandWidthMonitor::btnCloseClick);
    connect(Trend, &TrendChart::doubleClicked, this, &TfrmBandWidthMonitor::TrendDblClick);

    // The timer starts before the window is shown and keeps ticking while it is hidden, which is
    // why each tick checks visibility before raising.
    CalculateTimer = new QTimer(this);
    CalculateTimer->setObjectName(QStringLiteral("CalculateTimer"));
    CalculateTimer->setInterval(kCalculateIntervalMs);
    connect(CalculateTimer, &QTimer::timeout, this, &TfrmBandWidthMonitor::CalculateTimerTimer);
    CalculateTimer->start();

    // Placement is applied last, after the layout exists, so the saved size is not overridden by
    // later widget setup.
    readPlacement();
}

TfrmBandWidthMonitor::~TfrmBandWidthMonitor() = default;

void TfrmBandWidthMonitor::readPlacement()
{
    const QScreen* primaryScreen = QGuiApplication::primaryScreen();
    // Falls back to a fixed rectangle when no primary screen is reported, so the default position
    // still has a reference.
    const QRect primary = primaryScreen ? primaryScreen->geometry() : QRect(0, 0, 1024, 768);
    QList<QRect> screens;
    for (const QScreen* s : QGuiApplication::screens())
        screens.append(s->geometry());
    const QString section = QLatin1String(kSection);
    const int width = m_store.readInteger(section, QStringLiteral("Form_Width"), MonitorGeometry::kDefaultWidth);
    const int height = m_store.readInteger(section, QStringLiteral("Form_Height"), MonitorGeometry::kDefaultHeight);
    // Without a saved value, the window sits at the right edge of the primary screen, top-aligned
    // with it.
    const int left = m_store.readInteger(section, QStringLiteral("Form_Left"),
                                         clampToInt(qint64(primary.x()) + primary.width() - width));
    const int top = m_store.readInteger(section, QStringLiteral("Form_Top"), primary.y());
    // restore receives every screen's geometry, so a place saved on a screen that is now missing
    // can be moved back onto one that exists.
    const QRect place = MonitorGeometry::restore(left, top, width, height, screens, primary);
    resize(place.size());
    move(place.topLeft());
}

void TfrmBandWidthMonitor::writePlacement()
{
    const QString section = QLatin1String(kSection);
    m_store.writeAll({{section, QStringLiteral("Form_Width"), QString::number(width())},
                      {section, QStringLiteral("Form_Height"), QString::number(height())},
                      {section, QStringLiteral("Form_Left"), QString::number(x())},
                      {section, QStringLiteral("Form_Top"), QString::number(y())}});
}

void TfrmBandWidthMonitor::CalculateTimerTimer()
{
    // Back on top of windows that have claimed the top since; raise() neither
    // moves, sizes nor activates.
    if (isVisible())
        raise();
    // When there is no source, the list keeps its previous contents, which stay empty if nothing
    // ever filled them.
    if (m_source)
        m_source(m_connections);
    const BandwidthFigures f = BandwidthFigures::compute(double(m_clock.tickMs()), m_connections);
    Trend->addPoint(f.bar);
    // When no upload text is given, the label keeps the last one shown.
    if (f.uploadText)
        lblUploadRate->setText(*f.uploadText);
    lblDownloadRate->setText(f.downloadText);
    SSLImage->setVisible(f.tunnel);
    ConnectStatusImage->setVisible(f.connected);
}

void TfrmBandWidthMonitor::btnCloseClick()
{
    // The toggle sets this hook so that its button and tray item update along with the close.
    if (onCloseClick)
        onCloseClick();
    else
        close();
}

void TfrmBandWidthMonitor::TrendDblClick()
{
    Trend->nextStyle();
}

void TfrmBandWidthMonitor::TrendMouseDown(Qt::MouseButton button, const QPoint& globalPos)
{
    if (button != Qt::LeftButton)
        return;
    m_dragging = true;
    // The offset is the pointer's position minus the window's top-left corner. A window at
    // (100,50) pressed at (130,60) gets (30,10); moving the pointer to (400,300) then puts the
    // window at (370,290).
    m_dragOffset = globalPos - pos();
}

void TfrmBandWidthMonitor::TrendMouseMove(const QPoint& globalPos)
{
    if (m_dragging)
        move(globalPos - m_dragOffset);
}

void TfrmBandWidthMonitor::TrendMouseUp()
{
    m_dragging = false;
    // The screen the window has been dragged onto, not the one it was opened on.
    const QRect place(pos(), size());
    // screenAt returns null when the centre lies outside every screen; the window's current screen
    // is used instead.
    QScreen* s = QGuiApplication::screenAt(place.center());
    if (!s)
        s = screen();
    if (s)
        move(MonitorGeometry::snap(place, s->geometry()));
}

void TfrmBandWidthMonitor::closeEvent(QCloseEvent* event)
{
    // Stopping the timer first means no raise or refresh happens after closing, and the placement
    // is written before closed() lets the owner release the window.
    CalculateTimer->stop();
    m_dragging = false;
    writePlacement();
    event->accept();
    Q_EMIT closed();
}

// Presses the labels, pictures and the chart do not take come here, so the
// whole window is a handle for dragging.
void TfrmBandWidthMonitor::mousePressEvent(QMouseEvent* event)
{
    TrendMouseDown(event->button(), event->globalPosition().toPoint());
    event->accept();
}

void TfrmBandWidthMonitor::mouseMoveEvent(QMouseEvent* event)
{
    TrendMouseMove(event->globalPosition().toPoint());
    event->accept();
}

void TfrmBandWidthMonitor::mouseReleaseEvent(QMouseEvent* event)
{
    // Only a left release that ends a drag started by a left press snaps the window; other
    // releases are just consumed.
    if (event->button() == Qt::LeftButton && m_dragging)
        TrendMouseUp();
    event->accept();
}

} // namespace cloakly
