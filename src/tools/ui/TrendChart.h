#pragma once

#include <QList>
#include <QWidget>

namespace cloakly {

// A trend of KB/s on black: the last 60 points against a maximum that starts
// at the look's value and rises with the values, over a grid unless the look
// has none. The owner cycles the style bar, line, scatter, 3-D, filled and back
// to bar on clicked() (the speed test) or doubleClicked() (the bandwidth
// monitor, where a single press starts dragging the window).
class TrendChart : public QWidget {
    Q_OBJECT
public:
    enum class Style { Bar, Line, Scatter, ThreeD, Filled };
    static constexpr int kDivisions = 60;
    static constexpr int kInitialMaximum = 30;
    static constexpr int kGridStep = 5;

    struct Look {
        qint64 initialMaximum = kInitialMaximum;
        bool grid = true;
    };

    explicit TrendChart(QWidget* parent = nullptr);
    explicit TrendChart(const Look& look, QWidget* parent = nullptr);

    // Adds a point; a value above the maximum raises the maximum to it.
    void addPoint(qint64 value);
    void clear();
    // The next style.
    void nextStyle();

    Style style() const { return m_style; }
    qint64 maximum() const { return m_maximum; }
    const QList<qint64>& points() const { return m_points; }

    QSize sizeHint() const override { return {240, 90}; }

Q_SIGNALS:
    void clicked();
    void doubleClicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    Look m_look;
    QList<qint64> m_points;
    qint64 m_maximum = kInitialMaximum;
    Style m_style = Style::Bar;
};

} // namespace cloakly
