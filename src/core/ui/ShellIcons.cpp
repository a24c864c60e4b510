/*
 * Paints every toolbar, status and setup-header picture at run time onto a 32-pixel transparent
 * pixmap. icon picks a drawing routine by name, with antialiasing on and no pen, so shapes are
 * filled only unless a routine sets its own pen. setupPicture maps a setup node to one of those
 * names and returns the painted pixmap.
 */
#include "core/ui/ShellIcons.h"

#include <QPainter>
#include <QPainterPath>

namespace cloakly {

namespace {

constexpr int kSize = 32;

QPixmap canvas()
{
    QPixmap pm(kSize, kSize);
    // A new QPixmap's contents are undefined, so it is cleared first to keep the corners
    // see-through.
    pm.fill(Qt::transparent);
    return pm;
}

void drawMonitor(QPainter& p)
{
    p.setBrush(QColor(0x2f, 0x6f, 0xb3));
    p.drawRoundedRect(4, 5, 24, 17, 2, 2);
    p.setBrush(QColor(0xbf, 0xe0, 0xff));
    p.drawRect(7, 8, 18, 11);
    p.setBrush(QColor(0x55, 0x55, 0x55));
    p.drawRect(13, 22, 6, 3);
    p.drawRect(9, 25, 14, 2);
}

void drawAnalyzer(QPainter& p)
{
    p.setBrush(QColor(0xe8, 0xf2, 0xfc));
    p.drawEllipse(4, 4, 18, 18);
    p.setPen(QPen(QColor(0x2f, 0x6f, 0xb3), 3));
    p.drawEllipse(5, 5, 16, 16);
    p.setPen(QPen(QColor(0x80, 0x4a, 0x14), 4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(19, 19, 27, 27);
}

void drawPrivacy(QPainter& p)
{
    QPainterPath shield;
    shield.moveTo(16, 3);
    shield.lineTo(27, 7);
    shield.cubicTo(27, 18, 22, 25, 16, 29);
    shield.cubicTo(10, 25, 5, 18, 5, 7);
    shield.closeSubpath();
    p.setBrush(QColor(0x2e, 0x9b, 0x4f));
    p.drawPath(shield);
    p.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolyline(QPolygon({QPoint(11, 16), QPoint(15, 20), QPoint(22, 11)}));
}

void drawWizard(QPainter& p)
{
    p.setPen(QPen(QColor(0x6b, 0x3f, 0x1d), 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(6, 27, 20, 13);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xf2, 0xb8, 0x1c));
    QPainterPath star;
    const QPointF c(23, 9);
    for (int i = 0; i < 10; ++i) {
        const double r = (i % 2) ? 3.0 : 7.0;
        // Ten points alternate outer radius 7 and inner radius 3, 36 degrees apart, starting
        // straight up: point 0 is (23, 2). The sine is subtracted because y grows downward.
        const double a = M_PI / 2 + i * M_PI / 5;
        const QPointF pt(c.x() + r * std::cos(a), c.y() - r * std::sin(a));
        i == 0 ? star.moveTo(pt) : star.lineTo(pt);
    }
    star.closeSubpath();
    p.drawPath(star);
}

void drawSetup(QPainter& p)
{
    p.setBrush(QColor(0x6d, 0x7b, 0x8a));
    for (int i = 0; i < 8; ++i) {
        // save and restore reset the transform each pass, so each tooth is rotated i * 45 degrees
        // from upright instead of the turns adding up; a tooth spans radius 8 to 14 from the
        // centre, and the body circle drawn after covers its inner end.
        p.save();
        p.translate(16, 16);
        p.rotate(i * 45);
        p.drawRect(-3, -14, 6, 6);
        p.restore();
    }
    p.drawEllipse(6, 6, 20, 20);
    p.setBrush(QColor(0xf0, 0xf0, 0xf0));
    p.drawEllipse(12, 12, 8, 8);
}

void drawHelp(QPainter& p)
{
    p.setBrush(QColor(0x2f, 0x6f, 0xb3));
    p.drawEllipse(3, 3, 26, 26);
    p.setPen(Qt::white);
    QFont f = p.font();
    f.setBold(true);
    f.setPixelSize(20);
    p.setFont(f);
    p.drawText(QRect(3, 3, 26, 26), Qt::AlignCenter, QStringLiteral("?"));
}

void drawClose(QPainter& p)
{
    p.setBrush(QColor(0xc6, 0x28, 0x28));
    p.drawRoundedRect(4, 4, 24, 24, 4, 4);
    p.setPen(QPen(Qt::white, 4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(11, 11, 21, 21);
    p.drawLine(21, 11, 11, 21);
}

void drawLight(QPainter& p, const QColor& colour)
{
    // The gradient centre (13, 13) sits up and left of the light's centre (16, 16), giving an
    // off-centre highlight.
    QRadialGradient g(13, 13, 14);
    g.setColorAt(0, colour.lighter(170));
    g.setColorAt(1, colour);
    p.setBrush(g);
    p.setPen(QPen(colour.darker(150), 1));
    p.drawEllipse(5, 5, 22, 22);
}

void drawTray(QPainter& p)
{
    // A hat and mask: the program's mark.
    p.setBrush(QColor(0x22, 0x22, 0x33));
    p.drawRoundedRect(3, 17, 26, 4, 2, 2);
    p.drawRoundedRect(9, 6, 14, 13, 3, 3);
    p.setBrush(QColor(0x2f, 0x6f, 0xb3));
    p.drawRect(9, 14, 14, 3);
    p.setBrush(QColor(0x22, 0x22, 0x33));
    p.drawEllipse(7, 22, 8, 5);
    p.drawEllipse(17, 22, 8, 5);
}

} // namespace

QIcon ShellIcons::icon(const QString& name)
{
    QPixmap pm = canvas();
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // Names are matched exactly; any name not listed, "tray" included, falls through to the tray
    // mark.
    if (name == QLatin1String("monitor"))
        drawMonitor(p);
    else if (name == QLatin1String("analyzer"))
        drawAnalyzer(p);
    else if (name == QLatin1String("privacy"))
        drawPrivacy(p);
    else if (name == QLatin1String("wizard"))
        drawWizard(p);
    else if (name == QLatin1String("setup"))
        drawSetup(p);
    else if (name == QLatin1String("help"))
        drawHelp(p);
    else if (name == QLatin1String("close"))
        drawClose(p);
    else if (name == QLatin1String("proxy-on"))
        drawLight(p, QColor(0x2e, 0xa0, 0x43));
    else if (name == QLatin1String("proxy-off"))
        drawLight(p, QColor(0xc6, 0x28, 0x28));
    else
        drawTray(p);
    // The painter is finished before the pixmap is handed to QIcon.
    p.end();
    return QIcon(pm);
}

QPixmap ShellIcons::setupPicture(int node)
{
    static const char* const kPictures[] = {"setup", "monitor", "analyzer", "analyzer", "help",
                                             "wizard", "wizard", "privacy", "analyzer"};
    // Nodes outside 0..8 fall back to the setup picture; node 5, for example, gets the wizard. The
    // table holds one name per setup node.
    const QString name = (node >= 0 && node < 9) ? QLatin1String(kPictures[node]) : QStringLiteral("setup");
    return icon(name).pixmap(kSize, kSize);
}

} // namespace cloakly
