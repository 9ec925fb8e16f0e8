// A window's place, size and column widths, remembered across starts in a
// settings section: "Window" for the main window. Nothing stored means the
// first start's layout; values that make no sense are dropped one by one.
#pragma once

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <optional>
#include <vector>

class QSettings;
class QWidget;

struct WindowLayout
{
    std::optional<QPoint> position; // the frame's top-left corner
    std::optional<QSize> size; // the client area, as QWidget::resize takes it
    bool maximized = false;
    std::vector<int> columnWidths; // in column order; 0: not remembered

    static constexpr char kMainSection[] = "Window";

    static WindowLayout load(QSettings &store, const char *section = kMainSection);
    void save(QSettings &store, const char *section = kMainSection) const;

    // The place and size of a shown window, its normal ones while maximized.
    static WindowLayout of(const QWidget &window);
};

// True when the top-left part of the window's title bar lies on one of the
// screens' available areas, where it can be grabbed and moved.
bool shownByAScreen(const QRect &frame, const QList<QRect> &screenAreas);

// Lays out a window of its own (statistics, conversations, a stream) as
// section remembers it, on the screen of its parent: a remembered size fits
// that screen, the first one leaves room for the frame; a place no screen
// shows any more (a monitor unplugged) is dropped for the screen's centre.
void restoreOwnWindowLayout(
    QWidget &window, QSettings &store, const char *section, QSize firstSize);
