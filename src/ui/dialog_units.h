// Dialog units to pixels, from the dialog font's metrics, as dialog templates
// are laid out: x units are a quarter, y units an eighth of the font's
// average character width and height.
#pragma once

#include <QFont>
#include <QRect>

class DialogUnits
{
public:
    explicit DialogUnits(const QFont &font);
    int x(int units) const { return units * m_baseWidth / 4; }
    int y(int units) const { return units * m_baseHeight / 8; }
    QRect rect(int left, int top, int width, int height) const
    {
        return QRect(x(left), y(top), x(width), y(height));
    }
    int baseWidth() const { return m_baseWidth; }
    int baseHeight() const { return m_baseHeight; }

    // The font of every dialog: the stand-in for "MS Shell Dlg" 8 pt.
    static QFont dialogFont();

private:
    int m_baseWidth;
    int m_baseHeight;
};
