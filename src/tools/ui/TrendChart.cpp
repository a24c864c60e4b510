/*
 * Keeps up to kDivisions values and paints them on black with the newest at the right edge, scaled
 * against a maximum that only grows. addPoint clamps the value, raises the maximum, drops the
 * oldest points and schedules a repaint; nextStyle steps through Style. A left release inside the
 * widget emits clicked() and a left double click emits doubleClicked().
 */
#include "tools/ui/TrendChart.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace cloakly {

TrendChart::TrendChart(QWidget* parent)
    : TrendChart(Look{}, parent)
{
}

// The maximum is at least 1, so yOf never divides by zero, even for a look that asks for 0.
TrendChart::TrendChart(const Look& look, QWidget* parent)
    : QWidget(parent)
    , m_look(look)
    , m_maximum(std::max<qint64>(1, look.initialMaximum))
{
    setObjectName(QStringLiteral("Trend"));
    setMinimumSize(120, 60);
    setCursor(Qt::PointingHandCursor);
}

void TrendChart::addPoint(qint64 value)
{
    // Negative values plot as 0.
    value = std::max<qint64>(0, value);
    if (value > m_maximum)
        m_maximum = value;
    m_points.append(value);
    // The 61st point removes the first, so 60 remain.
    if (m_points.size() > kDivisions)
        m_points.remove(0, m_points.size() - kDivisions);
    update();
}

void TrendChart::clear()
{
    m_points.clear();
    update();
}

void TrendChart::nextStyle()
{
    // Filled is the last enumerator and wraps to Bar; the others step by their int value.
    m_style = m_style == Style::Filled ? Style::Bar : Style(int(m_style) + 1);
    update();
}

void TrendChart::mouseReleaseEvent(QMouseEvent* event)
{
    // Only a release inside the widget counts, so pressing here and releasing outside emits
    // nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT clicked();
    QWidget::mouseReleaseEvent(event);
}

void TrendChart::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mouseDoubleClickEvent(event);
    Q_EMIT doubleClicked();
}

void TrendChart::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRectF area = QRectF(rect()).adjusted(2, 2, -3, -3);
    p.fillRect(rect(), Qt::black);

    // The grid: a line every kGridStep at the first maximum, as many as it had
    // then once the maximum has grown; a column every kGridStep points.
    if (m_look.grid) {
        p.setPen(QColor(0, 96, 0));
        // Rows come from the look's first maximum, not the current one: 30 / 5 gives lines at 1/6
        // to 5/6 of the height, and that count stays as the maximum grows.
        const qint64 rows = m_look.initialMaximum / kGridStep;
        for (qint64 r = 1; r < rows; ++r) {
            const double y = area.top() + area.height() * double(r) / double(rows);
            p.drawLine(QPointF(area.left(), y), QPointF(area.right(), y));
        }
        // Columns fall at points 5, 10 … 55, eleven lines across the 60 divisions.
        for (int c = kGridStep; c < kDivisions; c += kGridStep) {
            const double x = area.left() + area.width() * c / kDivisions;
            p.drawLine(QPointF(x, area.top()), QPointF(x, area.bottom()));
        }
    }
    if (m_points.isEmpty())
        return;

    // Each division is one step wide; with 10 points, the first is drawn 50 steps from the left
    // edge.
    const double step = area.width() / kDivisions;
    const auto yOf = [&](qint64 v) { return area.bottom() - area.height() * double(v) / double(m_maximum); };
    // The newest point at the right edge.
    const double first = area.left() + step * (kDivisions - m_points.size());
    const QColor green(0, 255, 0);
    // Bars are axis-aligned rectangles and stay sharp without antialiasing.
    p.setRenderHint(QPainter::Antialiasing, m_style != Style::Bar && m_style != Style::ThreeD);
    switch (m_style) {
    case Style::Bar:
    case Style::ThreeD:
        for (qsizetype i = 0; i < m_points.size(); ++i) {
            // A 1-pixel margin on each side and a width of at least 1; only the top is used, and
            // the bottom is set to the base below.
            const QRectF bar(first + step * i + 1, yOf(m_points[i]), std::max(1.0, step - 2), 0);
            QRectF full = bar;
            full.setBottom(area.bottom());
            if (m_style == Style::ThreeD) {
                // A darker side and top behind the face.
                const double depth = std::max(1.0, step / 3);
                // Drawn first and shifted right and up by a third of a step, so the face painted
                // over it leaves only its top and side showing.
                p.fillRect(full.translated(depth, -depth), green.darker(220));
            }
            p.fillRect(full, green);
        }
        break;
    case Style::Line:
    case Style::Filled: {
        QPainterPath path;
        for (qsizetype i = 0; i < m_points.size(); ++i) {
            // Each point sits in the middle of its step.
            const QPointF pt(first + step * (i + 0.5), yOf(m_points[i]));
            if (i == 0)
                path.moveTo(pt);
            else
                path.lineTo(pt);
        }
        if (m_style == Style::Filled) {
            QPainterPath filled = path;
            // For the fill, the line is closed down to the base under the last point and the
            // first.
            filled.lineTo(first + step * (m_points.size() - 0.5), area.bottom());
            filled.lineTo(first + step * 0.5, area.bottom());
            filled.closeSubpath();
            p.fillPath(filled, green.darker(160));
        }
        p.setPen(QPen(green, 1.5));
        p.drawPath(path);
        break;
    }
    case Style::Scatter:
        p.setPen(Qt::NoPen);
        p.setBrush(green);
        for (qsizetype i = 0; i < m_points.size(); ++i)
            p.drawEllipse(QPointF(first + step * (i + 0.5), yOf(m_points[i])), 2, 2);
        break;
    }
}

} // namespace cloakly
