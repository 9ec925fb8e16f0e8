#include "ui/button_images.h"

#include <QPainter>
#include <QPainterPath>

namespace images {

namespace {
QPixmap canvas(int size)
{
    QPixmap pixmap(size, size);
    // A new QPixmap holds undefined pixels, so it must be cleared before anything is drawn over
    // it.
    pixmap.fill(Qt::transparent);
    return pixmap;
}

QPixmap disc(int size, QColor fill, QColor ring)
{
    QPixmap pixmap = canvas(size);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(ring, size / 16.0 + 1));
    p.setBrush(fill);
    // The margin leaves room for the ring, half of which falls outside the ellipse: at size 32 the
    // margin is 4 and the pen 3 wide, so 2.5 pixels stay clear.
    const qreal m = size / 8.0;
    p.drawEllipse(QRectF(m, m, size - 2 * m, size - 2 * m));
    return pixmap;
}

QPixmap arrow(bool right)
{
    QPixmap pixmap = canvas(16);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x2E, 0x6D, 0xB4));
    // The left triangle mirrors the right one about x = 8: 4 becomes 12 and 13 becomes 3. Change
    // both together.
    QPolygonF triangle;
    if (right)
        triangle << QPointF(4, 2) << QPointF(13, 8) << QPointF(4, 14);
    else
        triangle << QPointF(12, 2) << QPointF(3, 8) << QPointF(12, 14);
    p.drawPolygon(triangle);
    return pixmap;
}
} // namespace

QPixmap startCapture()
{
    // A green "record" disc.
    return disc(32, QColor(0x3C, 0xB0, 0x43), QColor(0x1E, 0x6B, 0x24));
}

QPixmap stopCapture()
{
    QPixmap pixmap = canvas(32);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x8B, 0x1A, 0x1A), 2));
    p.setBrush(QColor(0xD9, 0x34, 0x34));
    p.drawRoundedRect(QRectF(5, 5, 22, 22), 3, 3);
    return pixmap;
}

QPixmap closeApp()
{
    QPixmap pixmap = canvas(16);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0xB0, 0x2A, 0x2A), 2.5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(4, 4), QPointF(12, 12));
    p.drawLine(QPointF(12, 4), QPointF(4, 12));
    return pixmap;
}

QPixmap accept()
{
    // A check mark: OK agrees, where Close's cross would read as "no".
    QPixmap pixmap = canvas(16);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x2E, 0x8B, 0x3A), 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QPolygonF tick;
    tick << QPointF(3, 8.5) << QPointF(6.5, 12) << QPointF(13, 4);
    p.drawPolyline(tick);
    return pixmap;
}

QPixmap about()
{
    QPixmap pixmap = disc(16, QColor(0x2E, 0x6D, 0xB4), QColor(0x1D, 0x47, 0x78));
    QPainter p(&pixmap);
    p.setPen(QPen(Qt::white, 2));
    // The dot and the stroke below it form a white "i" on the disc.
    p.drawPoint(QPointF(8, 5));
    p.drawLine(QPointF(8, 7.5), QPointF(8, 11.5));
    return pixmap;
}

QPixmap find()
{
    QPixmap pixmap = canvas(16);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x40, 0x40, 0x40), 2));
    p.drawEllipse(QRectF(2, 2, 8, 8));
    p.setPen(QPen(QColor(0x40, 0x40, 0x40), 2.5, Qt::SolidLine, Qt::RoundCap));
    // Starts at the lens's outer edge: (9.5, 9.5) is about 4.95 from the centre (6, 6), and the
    // radius plus half the pen is 5.
    p.drawLine(QPointF(9.5, 9.5), QPointF(14, 14));
    return pixmap;
}

QPixmap previous()
{
    return arrow(false);
}

QPixmap next()
{
    return arrow(true);
}

QPixmap cancel()
{
    // A struck-through circle.
    QPixmap pixmap = canvas(16);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x8B, 0x1A, 0x1A), 2));
    p.drawEllipse(QRectF(2.5, 2.5, 11, 11));
    p.drawLine(QPointF(4.5, 11.5), QPointF(11.5, 4.5));
    return pixmap;
}

QIcon programIcon()
{
    // A packet (a rounded frame with header stripes) under a magnifier's disc.
    QIcon icon;
    // Each size is drawn afresh rather than scaled from one picture, and QIcon picks among them.
    for (int size : { 16, 32, 48, 64 }) {
        QPixmap pixmap = canvas(size);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        // Shapes are laid out on a 32-unit grid; u is 0.5 pixel at size 16 and 2 at size 64, so
        // pens scale too.
        const qreal u = size / 32.0;
        p.setPen(QPen(QColor(0x1D, 0x47, 0x78), 1.5 * u));
        p.setBrush(QColor(0xE8, 0xF0, 0xFA));
        p.drawRoundedRect(QRectF(3 * u, 5 * u, 22 * u, 20 * u), 3 * u, 3 * u);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x2E, 0x6D, 0xB4));
        p.drawRect(QRectF(6 * u, 9 * u, 16 * u, 3 * u));
        p.setBrush(QColor(0x3C, 0xB0, 0x43));
        p.drawRect(QRectF(6 * u, 14 * u, 10 * u, 3 * u));
        p.setPen(QPen(QColor(0x40, 0x40, 0x40), 2.5 * u, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(17 * u, 15 * u, 10 * u, 10 * u));
        p.drawLine(QPointF(25.5 * u, 23.5 * u), QPointF(30 * u, 29 * u));
        // Finishes painting before the icon takes the pixmap.
        p.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace images
