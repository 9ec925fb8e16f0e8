// The "Time Display" submenu of the list's menu and of the View menu: one
// form checked at a time, the choice kept in the settings for the next
// window, and "Set Selected Packet as Reference" counting from the row chosen.
#include "capture/settings_store.h"
#include "list_tools_test_support.h"
#include "ui/command_ids.h"
#include "ui/command_texts.h"
#include "ui/context_menu.h"
#include "ui/main_menu_bar.h"

#include <QMenu>
#include <gtest/gtest.h>

using namespace testsupport;

namespace {

class TimeDisplayMenu : public ListToolsFixture, public testing::Test
{
protected:
    // Three packets, the second half a second after the first, the third 2 seconds after that.
    void loadTimedPackets()
    {
        std::vector<TestPacket> packets;
        const std::uint32_t micros[] = { 250000, 750000, 750000 };
        for (int i = 0; i < 3; ++i) {
            TestPacket packet { listFrame(Frame::Udp, i + 1) };
            packet.seconds = 1700000000u + (i == 2 ? 2u : 0u);
            packet.fraction = micros[i];
            packets.push_back(packet);
        }
        writeFile(paths.workingCapturePath, buildSavefile(packets));
        rebuild();
    }
    // The texts of the submenu under title in menu, checked ones marked "*".
    static QStringList submenuItems(QMenu *menu, const QString &title)
    {
        QStringList items;
        for (QAction *action : menu->actions()) {
            if (action->text() != title || !action->menu())
                continue;
            for (QAction *item : action->menu()->actions())
                items << (item->isSeparator()
                        ? QStringLiteral("-")
                        : (item->isChecked() ? QStringLiteral("*") : QString()) + item->text());
        }
        return items;
    }
    QStringList contextMenuItems() const
    {
        std::unique_ptr<QMenu> menu(buildEventListMenu(dlg.get()));
        return submenuItems(menu.get(), QStringLiteral("Time Display"));
    }
    QStringList viewMenuItems() const
    {
        dlg->mainMenuBar()->updateStates();
        for (QAction *action : dlg->mainMenuBar()->actions()) {
            if (action->text() == QLatin1String("&View"))
                return submenuItems(action->menu(), QStringLiteral("Time Display"));
        }
        return {};
    }
    QString storedForm() const
    {
        return settings::store().value("Settings/TimeDisplay").toString();
    }
};

QStringList itemsChecking(int checked)
{
    QStringList items;
    const char *const texts[] = { "Date and Time of Day", "Seconds Since First Packet",
        "Seconds Since Previous Shown Packet", "Seconds Since Reference Packet" };
    for (int i = 0; i < 4; ++i)
        items << (i == checked ? QStringLiteral("*") : QString()) + QString::fromLatin1(texts[i]);
    return items << QStringLiteral("-") << QStringLiteral("Set Selected Packet as Reference");
}

} // namespace

TEST_F(TimeDisplayMenu, FormsAreOneCheckedGroupKeptInTheSettings)
{
    loadTimedPackets();
    EXPECT_EQ(column(1),
        (std::vector<QString> { "11/14/23 22:13:20.250000 (42)", "11/14/23 22:13:20.750000 (42)",
            "11/14/23 22:13:22.750000 (42)" }));
    EXPECT_EQ(contextMenuItems(), itemsChecking(0));
    EXPECT_EQ(viewMenuItems(), itemsChecking(0));

    const struct
    {
        int command;
        const char *stored;
        int checked;
        std::vector<QString> cells;
    } cases[] = {
        { ids::ID_TIME_SINCE_FIRST, "first", 1,
            { "0.000000 (42)", "0.500000 (42)", "2.500000 (42)" } },
        { ids::ID_TIME_SINCE_PREVIOUS, "previous", 2,
            { "0.000000 (42)", "0.500000 (42)", "2.000000 (42)" } },
        { ids::ID_TIME_SINCE_REFERENCE, "reference", 3,
            { "0.000000 (42)", "0.500000 (42)", "2.500000 (42)" } },
        { ids::ID_TIME_DATE, "date", 0,
            { "11/14/23 22:13:20.250000 (42)", "11/14/23 22:13:20.750000 (42)",
                "11/14/23 22:13:22.750000 (42)" } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.stored);
        command(c.command);
        EXPECT_EQ(column(1), c.cells);
        EXPECT_EQ(storedForm(), c.stored);
        EXPECT_EQ(contextMenuItems(), itemsChecking(c.checked));
        EXPECT_EQ(viewMenuItems(), itemsChecking(c.checked));
    }

    // The next window starts with the form chosen last.
    command(ids::ID_TIME_SINCE_PREVIOUS);
    const CTidewellDlg next(paths, capture::InterfaceTable {});
    EXPECT_EQ(next.eventModel()->timeDisplay().form, decode::TimeForm::SincePrevious);
}

TEST_F(TimeDisplayMenu, SelectedPacketBecomesTheReference)
{
    loadTimedPackets();
    list().clearSelection();
    command(ids::ID_SET_TIME_REFERENCE); // no row chosen: nothing changes
    EXPECT_EQ(model().timeDisplay().form, decode::TimeForm::DateAndTime);

    list().selectRow(1);
    command(ids::ID_SET_TIME_REFERENCE);
    EXPECT_EQ(
        column(1), (std::vector<QString> { "-0.500000 (42)", "0.000000 (42)", "2.000000 (42)" }));
    EXPECT_EQ(storedForm(), "reference");
    EXPECT_EQ(contextMenuItems(), itemsChecking(3));

    // Another form and back keeps the reference; a new list forgets it.
    command(ids::ID_TIME_SINCE_FIRST);
    command(ids::ID_TIME_SINCE_REFERENCE);
    EXPECT_EQ(model().cellString(0, 1), "-0.500000 (42)");
    rebuild();
    EXPECT_EQ(model().cellString(0, 1), "0.000000 (42)");
}

// A one-row list is one event whatever its time looks like; the hint row is none.
TEST_F(TimeDisplayMenu, EventCountInSecondsForm)
{
    load({ Frame::Udp });
    command(ids::ID_TIME_SINCE_FIRST);
    command(ids::ID_SHOW_COUNT);
    EXPECT_EQ(prompter->lastMessage(), "Current Event Count: 1");
    command(ids::ID_CLEAR_FILE);
    ASSERT_TRUE(model().isHintRowShown());
    command(ids::ID_SHOW_COUNT);
    EXPECT_EQ(prompter->lastMessage(), "Current Event Count: 0");
}
