/*
 * Measures a font once, at construction, for the pixel sizes that dialog units are scaled by.
 */
#include "ui/dialog_units.h"

#include <QApplication>
#include <QFontMetrics>

DialogUnits::DialogUnits(const QFont &font)
{
    const QFontMetrics metrics(font);
    // The average width of the 52 letters, rounded, as dialog managers measure it.
    static const QString kLetters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    // Dividing by 26 gives twice the average, so adding 1 before halving rounds: 340 gives 13,
    // then 7.
    m_baseWidth = (metrics.horizontalAdvance(kLetters) / 26 + 1) / 2;
    m_baseHeight = metrics.height();
    if (m_baseWidth <= 0)
        m_baseWidth = 6;
    if (m_baseHeight <= 0)
        m_baseHeight = 13;
}

QFont DialogUnits::dialogFont()
{
    QFont font = QApplication::font();
    font.setPointSize(8);
    return font;
}
