// The main window's place, size and column widths, remembered across starts
// in the settings section "Window". Nothing stored means the first start's
// layout; values that make no sense are dropped one by one.
#pragma once

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <optional>
#include <vector>

class QSettings;

struct WindowLayout
{
    std::optional<QPoint> position; // the frame's top-left corner
    std::optional<QSize> size; // the client area, as QWidget::resize takes it
    bool maximized = false;
    std::vector<int> columnWidths; // in column order; 0: not remembered

    static WindowLayout load(QSettings &store);
    void save(QSettings &store) const;
};

// True when the top-left part of the window's title bar lies on one of the
// screens' available areas, where it can be grabbed and moved.
bool shownByAScreen(const QRect &frame, const QList<QRect> &screenAreas);
