#pragma once

#include <QList>
#include <QWidget>

namespace cloakly {

// The speed test's trend of KB/s: the last 60 points against a maximum that
// starts at 30 and rises with the values, over a grid. A click cycles the
// style bar, line, scatter, 3-D, filled and back to bar.
class TrendChart : public QWidget {
    Q_OBJECT
public:
    enum class Style { Bar, Line, Scatter, ThreeD, Filled };
    static constexpr int kDivisions = 60;
    static constexpr int kInitialMaximum = 30;
    static constexpr int kGridStep = 5;

    explicit TrendChart(QWidget* parent = nullptr);

    // Adds a point; a value above the maximum raises the maximum to it.
    void addPoint(qint64 value);
    void clear();
    // The next style, as a click does.
    void nextStyle();

    Style style() const { return m_style; }
    qint64 maximum() const { return m_maximum; }
    const QList<qint64>& points() const { return m_points; }

    QSize sizeHint() const override { return {240, 90}; }

Q_SIGNALS:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QList<qint64> m_points;
    qint64 m_maximum = kInitialMaximum;
    Style m_style = Style::Bar;
};

} // namespace cloakly
