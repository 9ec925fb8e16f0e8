// What every window of its own (statistics, conversations) does with its
// place, checked the same way for each.
#pragma once

#include "capture/settings_store.h"
#include "support/qt_wait.h"
#include "ui/window_layout.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QScreen>

#include <gtest/gtest.h>

namespace testsupport {

// The first opening lies inside the screen's free area; Escape in the widget
// focused(window) closes it and forgotten() then holds; the size and place it
// had are kept in section and come back at the next opening; and a size kept
// from a larger screen is brought inside the screen's free area.
template<typename Window, typename Open, typename Focused, typename Forgotten>
void expectEscapeClosesAndThePlaceIsKept(
    Open open, Focused focused, Forgotten forgotten, const char *section)
{
    Window *window = open();
    ASSERT_TRUE(window);
    const QRect area = window->screen()->availableGeometry();
    EXPECT_TRUE(area.contains(window->frameGeometry()))
        << window->frameGeometry().width() << "x" << window->frameGeometry().height();
    window->move(area.topLeft() + QPoint(30, 40));
    window->resize(area.size() / 2);
    const QSize size = window->size();
    QPointer<Window> closing(window);
    // From the widget that has the focus, as a user presses it.
    focused(window)->setFocus();
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(focused(window), &escape);
    EXPECT_TRUE(pumpUntil([&closing] { return !closing; }, 5000));
    EXPECT_TRUE(forgotten());
    const WindowLayout kept = WindowLayout::load(settings::store(), section);
    ASSERT_TRUE(kept.size && kept.position);
    EXPECT_EQ(*kept.size, size);

    Window *again = open();
    ASSERT_TRUE(again);
    EXPECT_EQ(again->size(), size);
    EXPECT_EQ(again->frameGeometry().topLeft(), *kept.position);

    again->close();
    WindowLayout huge = kept;
    huge.size = QSize(area.width() * 3, area.height() * 3);
    huge.save(settings::store(), section);
    Window *third = open();
    ASSERT_TRUE(third);
    EXPECT_LE(third->width(), area.width());
    EXPECT_LE(third->height(), area.height());
}

} // namespace testsupport
