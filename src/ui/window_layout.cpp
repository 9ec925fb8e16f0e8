#include "ui/window_layout.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QWidget>

#include <algorithm>
#include <cstdlib>

namespace {
constexpr char kLeft[] = "Left";
constexpr char kTop[] = "Top";
constexpr char kWidth[] = "Width";
constexpr char kHeight[] = "Height";
constexpr char kMaximized[] = "Maximized";
constexpr char kColumnWidthFormat[] = "ColumnWidth%1";
constexpr int kColumns = 6;
constexpr int kLargestExtent = 100000; // pixels; anything larger is a damaged value
// The part of the title bar that must be on a screen to grab the window.
constexpr int kGrabWidth = 100;
constexpr int kGrabHeight = 20;

std::optional<int> storedInt(QSettings &store, const char *name)
{
    const QVariant value = store.value(QLatin1String(name));
    bool ok = false;
    const int number = value.toInt(&ok);
    // A missing key and text that is no number both end here, so callers have one case to handle.
    if (!value.isValid() || !ok)
        return std::nullopt;
    return number;
}

bool sensibleExtent(int value)
{
    return value > 0 && value <= kLargestExtent;
}
} // namespace

WindowLayout WindowLayout::load(QSettings &store, const char *section)
{
    WindowLayout layout;
    store.beginGroup(QLatin1String(section));
    const auto left = storedInt(store, kLeft), top = storedInt(store, kTop);
    if (left && top && std::abs(*left) <= kLargestExtent && std::abs(*top) <= kLargestExtent)
        layout.position = QPoint(*left, *top);
    const auto width = storedInt(store, kWidth), height = storedInt(store, kHeight);
    if (width && height && sensibleExtent(*width) && sensibleExtent(*height))
        layout.size = QSize(*width, *height);
    // Only a stored 1 maximizes; 2, text or no value gives false.
    layout.maximized = storedInt(store, kMaximized).value_or(0) == 1;
    for (int column = 0; column < kColumns; ++column) {
        const QByteArray name = QString::fromLatin1(kColumnWidthFormat).arg(column).toLatin1();
        const auto stored = storedInt(store, name.constData());
        // The 0 holds the column's place: with only column 2 damaged, the list still has six
        // entries and column 3 keeps its index.
        layout.columnWidths.push_back(stored && sensibleExtent(*stored) ? *stored : 0);
    }
    store.endGroup();
    return layout;
}

void WindowLayout::save(QSettings &store, const char *section) const
{
    store.beginGroup(QLatin1String(section));
    if (position) {
        store.setValue(QLatin1String(kLeft), position->x());
        store.setValue(QLatin1String(kTop), position->y());
    }
    if (size) {
        store.setValue(QLatin1String(kWidth), size->width());
        store.setValue(QLatin1String(kHeight), size->height());
    }
    store.setValue(QLatin1String(kMaximized), maximized ? 1 : 0);
    for (std::size_t column = 0; column < columnWidths.size(); ++column) {
        if (columnWidths[column] > 0)
            store.setValue(
                QString::fromLatin1(kColumnWidthFormat).arg(column), columnWidths[column]);
    }
    store.endGroup();
}

WindowLayout WindowLayout::of(const QWidget &window)
{
    WindowLayout layout;
    layout.maximized = window.isMaximized();
    const QRect normal = layout.maximized ? window.normalGeometry() : window.geometry();
    layout.size = normal.size();
    layout.position = layout.maximized
        ? normal.topLeft() - (window.geometry().topLeft() - window.frameGeometry().topLeft())
        : window.frameGeometry().topLeft();
    return layout;
}

bool shownByAScreen(const QRect &frame, const QList<QRect> &screenAreas)
{
    // A frame at (-50,10), 800 wide, gives a strip over x -50 to 49 and y 10 to 29, which meets a
    // screen starting at (0,0). At x -100 the strip ends at -1 and misses it.
    const QRect grab(frame.topLeft(), QSize(std::min(frame.width(), kGrabWidth), kGrabHeight));
    for (const QRect &area : screenAreas) {
        if (area.intersects(grab))
            return true;
    }
    return false;
}

void restoreOwnWindowLayout(QWidget &window, QSettings &store, const char *section, QSize firstSize)
{
    constexpr double kFirstScreenShare = 0.9;
    const WindowLayout layout = WindowLayout::load(store, section);
    const QWidget *main = window.parentWidget();
    const QScreen *screen
        = main && main->screen() ? main->screen() : QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(QPoint(), firstSize);
    window.resize(layout.size ? layout.size->boundedTo(area.size())
                              : firstSize.boundedTo(area.size() * kFirstScreenShare));
    QList<QRect> screenAreas;
    for (const QScreen *each : QGuiApplication::screens())
        screenAreas.append(each->availableGeometry());
    if (layout.position && shownByAScreen(QRect(*layout.position, window.size()), screenAreas))
        window.move(*layout.position);
    else
        window.move(area.center() - QRect(QPoint(), window.size()).center());
    if (layout.maximized)
        window.setWindowState(window.windowState() | Qt::WindowMaximized);
}
