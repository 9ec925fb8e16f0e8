// Find in packets: the dialog, commands 32784 and 32785, the viewer's find
// mode, and the refusals of the packet commands while a capture runs.
#include "capture/settings_store.h"
#include "ui/command_ids.h"
#include "eventlist/event_list_model.h"
#include "ui/find_in_packet.h"
#include "ui/mru_combo_box.h"
#include "ui/dialog_runner.h"
#include "ui/packet_view.h"
#include "ui/sort_list_ctrl.h"
#include "ui/job_runner.h"
#include "ui/tidewell_dlg.h"
#include "ui_test_support.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <gtest/gtest.h>

using namespace testsupport;

namespace {

// Runs the packet search end to end: a command opens the find dialog, a job looks through the
// working capture file, and a match opens the packet viewer, whose buttons can search on. The
// fixture's dialog runner plays the user: it enters the text in typed, notes the packet a viewer
// opens at and lets drive act while the viewer is open. Search text and position outlive both
// dialogs, so Find Next goes on from where the last search ended. Searches are asynchronous, so
// their results are read after the job runner is idle.
const char kNoFurther[]
    = "Could not find any (further) occurrences of the string in the captured packets.";

// Ten TCP packets; packets 3 and 7 carry "GET /index.html", the rest "POST /form".
std::vector<TestPacket> tenPackets()
{
    const Bytes a = mac("00:11:22:33:44:55"), b = mac("66:77:88:99:aa:bb");
    std::vector<TestPacket> packets;
    for (int i = 0; i < 10; ++i) {
        const std::string payload = (i == 3 || i == 7) ? "GET /index.html" : "POST /form";
        // The IPv4 length is 20 bytes of IP header, 20 of TCP header and the payload: 55 for the
        // 15 characters of "GET /index.html", 50 for "POST /form".
        packets.push_back(
            { FrameBuilder()
                    .ethernet(b, a, 0x0800)
                    .ipv4(6, ip4("10.0.0.1"), ip4("10.0.0.2"), std::uint16_t(40 + payload.size()))
                    .tcp(40000, 80, 1, 1, 0x18)
                    .text(payload)
                    .take() });
    }
    return packets;
}

struct FindInPackets : ::testing::Test
{
    // Members are destroyed from last to first, so the main window goes before the fixture whose
    // paths it was given.
    DialogFixture f;
    std::unique_ptr<CTidewellDlg> dlg;
    // What the user types into "Find in IP Packet"; nullopt cancels it.
    std::optional<QString> typed;
    std::function<void(CPacketView &)> drive = [](CPacketView &) {};
    std::vector<std::uint32_t> viewersOpenedAt;
    int findDialogs = 0;

    void SetUp() override
    {
        dlg = std::make_unique<CTidewellDlg>(f.paths, capture::InterfaceTable {});
        f.prompter->messages.clear(); // "no interfaces"
        // Modal dialogs come here instead of waiting for a user. TearDown() takes the runner away
        // again because it holds this fixture's address.
        setModalDialogRunner([this](QDialog &dialog) {
            if (auto *find = dynamic_cast<CFindInPacket *>(&dialog)) {
                ++findDialogs;
                if (!typed)
                    return int(QDialog::Rejected);
                find->findWhat()->setEditText(*typed);
                find->button(CFindInPacket::IDC_FIND_FIRST)->click();
                return find->result();
            }
            auto *viewer = dynamic_cast<CPacketView *>(&dialog);
            EXPECT_NE(viewer, nullptr);
            if (viewer) {
                // Noted before drive(), which can move the viewer to another packet.
                viewersOpenedAt.push_back(viewer->packetIndex());
                drive(*viewer);
            }
            return int(QDialog::Accepted);
        });
    }
    void TearDown() override { setModalDialogRunner(nullptr); }

    // Runs a command to its end, the search job it starts included.
    void run(int id)
    {
        // onCommand() can return with the search still running; without the wait a test would read
        // the state from before the result.
        dlg->onCommand(id);
        dlg->jobs().waitUntilIdle();
    }

    void load(const std::vector<TestPacket> &packets)
    {
        writeFile(f.paths.workingCapturePath, buildSavefile(packets));
        // The file must be in place before the refresh that reads it. Messages from loading are
        // dropped, so a test sees just its own.
        run(ids::ID_REFRESH);
        f.prompter->messages.clear();
    }

    std::vector<QString> messages() const
    {
        std::vector<QString> texts;
        for (const auto &shown : f.prompter->messages)
            texts.push_back(shown.text);
        return texts;
    }

    // The texts the hex dump marks as matched, in order.
    static std::vector<QString> marked(const CPacketView &viewer)
    {
        std::vector<QString> texts;
        for (const QTextEdit::ExtraSelection &mark : viewer.hexEdit()->extraSelections()) {
            EXPECT_NE(mark.format.background().style(), Qt::NoBrush);
            texts.push_back(mark.cursor.selectedText());
        }
        return texts;
    }

    QString storedHistory(int number) const
    {
        return settings::store()
            .value(QStringLiteral("Find in Packet MRU/Query #%1").arg(number))
            .toString();
    }
};

TEST_F(FindInPackets, FindFindNextAndNoFurtherMatches)
{
    load(tenPackets());
    typed = "  get /  ";
    drive = [&](CPacketView &viewer) {
        EXPECT_EQ(viewer.mode(), CPacketView::Mode::Find);
        EXPECT_EQ(viewer.button(CPacketView::IDC_PREV)->text(), "Find First");
        EXPECT_EQ(viewer.button(CPacketView::IDC_PREV)->toolTip(),
            "Find First Occurrence of Search String in Database");
        EXPECT_EQ(viewer.button(CPacketView::IDC_NEXT)->text(), "Find Next");
        EXPECT_EQ(viewer.button(CPacketView::IDC_NEXT)->toolTip(),
            "Find Next Occurrence of Search String in Database");
        EXPECT_NE(viewer.hexText().find("GET /"), std::string::npos);
        EXPECT_EQ(viewer.windowTitle(),
            QString::fromUtf8("Quillmark::View Packet Contents \u2013 Packet 4"));
        // The list shows the packet found while the viewer is up.
        EXPECT_EQ(dlg->selectedRow(), 3);

        // Each search is a job; the step buttons wait for it.
        viewer.button(CPacketView::IDC_NEXT)->click();
        EXPECT_FALSE(viewer.button(CPacketView::IDC_NEXT)->isEnabled());
        dlg->jobs().waitUntilIdle();
        EXPECT_EQ(viewer.packetIndex(), 7u);
        EXPECT_EQ(dlg->selectedRow(), 7);
        EXPECT_TRUE(messages().empty());

        viewer.button(CPacketView::IDC_NEXT)->click();
        dlg->jobs().waitUntilIdle();
        EXPECT_EQ(messages(), std::vector<QString> { kNoFurther });
        EXPECT_EQ(viewer.packetIndex(), 7u);
        EXPECT_EQ(dlg->selectedRow(), 7);
        EXPECT_TRUE(viewer.button(CPacketView::IDC_NEXT)->isEnabled());

        viewer.button(CPacketView::IDC_PREV)->click(); // Find First
        dlg->jobs().waitUntilIdle();
        EXPECT_EQ(viewer.packetIndex(), 3u);
        EXPECT_EQ(dlg->selectedRow(), 3);
        viewer.onNext();
        dlg->jobs().waitUntilIdle();
        EXPECT_EQ(viewer.packetIndex(), 7u);
    };
    run(ids::ID_FIND_IN_PACKET);
    EXPECT_EQ(viewersOpenedAt, std::vector<std::uint32_t> { 3 });
    // Closing leaves the selection on the packet the viewer showed last.
    EXPECT_EQ(dlg->selectedRow(), 7);
    EXPECT_EQ(storedHistory(1), "get /");

    // The viewer's last Find Next left the search after packet 7: no wrap-around.
    drive = [](CPacketView &) {};
    f.prompter->messages.clear();
    run(ids::ID_FIND_NEXT_IN_PACKET);
    EXPECT_EQ(messages(), std::vector<QString> { kNoFurther });
    EXPECT_EQ(viewersOpenedAt.size(), 1u);

    // A new search starts over; 32785 then moves on to the next match.
    run(ids::ID_FIND_IN_PACKET);
    run(ids::ID_FIND_NEXT_IN_PACKET);
    EXPECT_EQ(viewersOpenedAt, (std::vector<std::uint32_t> { 3, 3, 7 }));
    EXPECT_EQ(dlg->selectedRow(), 7);
}

TEST_F(FindInPackets, NoTextMeansNoSearch)
{
    load(tenPackets());
    run(ids::ID_FIND_NEXT_IN_PACKET); // no earlier text
    typed.reset(); // Cancel
    run(ids::ID_FIND_IN_PACKET);
    typed = "   "; // white space only
    run(ids::ID_FIND_IN_PACKET);
    run(ids::ID_FIND_NEXT_IN_PACKET);
    // Find Next does not ask for a text, so the two dialogs come from the two Find commands.
    EXPECT_EQ(findDialogs, 2);
    EXPECT_TRUE(viewersOpenedAt.empty());
    EXPECT_TRUE(messages().empty());
    // The empty text went into the history but into no stored value.
    QSettings &store = settings::store();
    // The group has to be ended again: the store is shared, and an open group would prefix later
    // keys.
    store.beginGroup("Find in Packet MRU");
    EXPECT_TRUE(store.childKeys().isEmpty());
    store.endGroup();
}

TEST_F(FindInPackets, SearchesOnlyPacketsBelowTheRowCount)
{
    load(tenPackets());
    // Three rows limit the search to packets 0, 1 and 2, so the match in packet 3 is not reached.
    dlg->eventModel()->setRowOrder({ 0, 1, 2 }); // the post-capture filter kept three rows
    typed = "get /";
    run(ids::ID_FIND_IN_PACKET);
    EXPECT_TRUE(viewersOpenedAt.empty());
    EXPECT_EQ(messages(), std::vector<QString> { kNoFurther });
}

TEST_F(FindInPackets, SelectsTheRowThatShowsTheMatchAfterASort)
{
    load(tenPackets());
    dlg->eventModel()->setRowOrder({ 9, 8, 7, 6, 5, 4, 3, 2, 1, 0 });
    typed = "GET";
    drive = [&](CPacketView &viewer) {
        viewer.onNext();
        dlg->jobs().waitUntilIdle();
        EXPECT_EQ(viewer.packetIndex(), 7u);
        EXPECT_EQ(dlg->selectedRow(), 2);
    };
    run(ids::ID_FIND_IN_PACKET);
    EXPECT_EQ(viewersOpenedAt, std::vector<std::uint32_t> { 3 });
    EXPECT_EQ(dlg->selectedRow(), 2); // packet 7, where the viewer's Find Next left it
}

// The bytes that match are marked in the hex dump, their digits and their
// characters, also where a match runs on to the next line; Find Next marks
// them in the next packet, and the viewer of view mode marks nothing.
TEST_F(FindInPackets, TheMatchIsMarkedInTheHexDump)
{
    load(tenPackets());
    // The payload begins at byte 54: "index.html" takes the last three bytes
    // of one dump line and seven of the next.
    typed = "INDEX.HTML";
    const std::vector<QString> expected { "69 6E 64", "ind", "65 78 2E 68 74 6D 6C", "ex.html" };
    drive = [&](CPacketView &viewer) {
        EXPECT_EQ(marked(viewer), expected);
        viewer.onNext();
        dlg->jobs().waitUntilIdle();
        ASSERT_EQ(viewer.packetIndex(), 7u);
        EXPECT_EQ(marked(viewer), expected);
    };
    run(ids::ID_FIND_IN_PACKET);
    EXPECT_EQ(viewersOpenedAt, std::vector<std::uint32_t> { 3 });

    // Every match of a packet, on one line each here.
    typed = "get /";
    drive = [&](CPacketView &viewer) {
        EXPECT_EQ(marked(viewer), (std::vector<QString> { "47 45 54 20 2F", "GET /" }));
    };
    run(ids::ID_FIND_IN_PACKET);

    drive = [&](CPacketView &viewer) { EXPECT_TRUE(marked(viewer).empty()); };
    run(ids::ID_VIEW_PACKET);
    EXPECT_EQ(viewersOpenedAt.size(), 3u);
}

TEST_F(FindInPackets, MissingWorkingFileIsSilent)
{
    // Only the hint row, and no working capture file.
    typed = "GET";
    run(ids::ID_FIND_IN_PACKET);
    EXPECT_TRUE(viewersOpenedAt.empty());
    EXPECT_TRUE(messages().empty());
}

TEST_F(FindInPackets, PacketCommandsRefuseWhileCapturing)
{
    load(tenPackets());
    typed = "GET";
    run(ids::ID_FIND_IN_PACKET); // leaves a search text for 32785
    viewersOpenedAt.clear();
    findDialogs = 0;
    // Gives the view command a selected packet, so that the refusal is due to the capture.
    dlg->eventList()->selectRow(1);

    dlg->holdCaptureMarkerForTests(true);
    for (int command :
        { ids::ID_VIEW_PACKET, ids::ID_FIND_IN_PACKET, ids::ID_FIND_NEXT_IN_PACKET }) {
        f.prompter->messages.clear();
        run(command);
        EXPECT_EQ(messages(),
            std::vector<QString> {
                "Sorry, cannot access packet database while capturing packets." })
            << command;
    }
    EXPECT_EQ(findDialogs, 0);
    EXPECT_TRUE(viewersOpenedAt.empty());

    dlg->holdCaptureMarkerForTests(false);
    run(ids::ID_FIND_NEXT_IN_PACKET);
    // Packet 7 follows 3, where the search before the capture ended: the refused commands changed
    // neither the text nor the position.
    EXPECT_EQ(viewersOpenedAt, std::vector<std::uint32_t> { 7 });
}

// A match far down a long packet is scrolled into the dump's view.
TEST_F(FindInPackets, AMatchDeepInAPacketIsInView)
{
    const std::string payload = std::string(1400, 'x') + "needle";
    load({ TestPacket {
        FrameBuilder()
            .ethernet(mac("66:77:88:99:aa:bb"), mac("00:11:22:33:44:55"), 0x0800)
            .ipv4(17, ip4("10.0.0.1"), ip4("10.0.0.2"), std::uint16_t(28 + payload.size()))
            .udp(1, 2, std::uint16_t(8 + payload.size()))
            .text(payload)
            .take() } });
    typed = "needle";
    drive = [&](CPacketView &viewer) {
        viewer.show();
        QPlainTextEdit *hex = viewer.hexEdit();
        const auto marks = hex->extraSelections();
        ASSERT_FALSE(marks.isEmpty());
        EXPECT_GT(hex->verticalScrollBar()->value(), 0);
        EXPECT_TRUE(hex->viewport()->rect().contains(hex->cursorRect(marks.constFirst().cursor)));
    };
    run(ids::ID_FIND_IN_PACKET);
    EXPECT_EQ(viewersOpenedAt, std::vector<std::uint32_t> { 0 });
}

// The dialog on its own: its history section, and what Find First and "C" store.
TEST_F(FindInPackets, DialogKeepsItsOwnHistory)
{
    // An entry of the list finder's history, which the packet dialog must neither show nor clear.
    settings::store().setValue("Find MRU/Query #1", "from the list finder");
    {
        // Each dialog is destroyed before the next one is built, so what the next one shows was
        // kept outside the dialog.
        CFindInPacket first;
        EXPECT_EQ(first.windowTitle(), "Find in IP Packet");
        EXPECT_EQ(first.findWhat()->count(), 0);
        // Trimmed as the list's Find trims: the six blanks only, a no-break space stays.
        first.findWhat()->setEditText(QStringLiteral("\t\u00A0abc \v\f"));
        first.accept();
        EXPECT_EQ(first.text(), QStringLiteral("\u00A0abc"));
    }
    {
        CFindInPacket second;
        EXPECT_EQ(second.findWhat()->currentText(), QStringLiteral("\u00A0abc"));
        second.findWhat()->setEditText("def");
        second.button(CFindInPacket::IDC_FIND_FIRST)->click();
        EXPECT_EQ(second.result(), int(QDialog::Accepted));
    }
    EXPECT_EQ(storedHistory(1), "def");
    EXPECT_EQ(storedHistory(2), QStringLiteral("\u00A0abc"));
    {
        CFindInPacket third;
        EXPECT_EQ(third.findWhat()->count(), 2);
        third.findWhat()->setEditText("typed");
        third.button(CFindInPacket::IDC_CLEAR_HISTORY)->click();
        EXPECT_EQ(third.findWhat()->count(), 0);
        EXPECT_EQ(third.findWhat()->currentText(), "typed");
        EXPECT_FALSE(settings::store().childGroups().contains("Find in Packet MRU"));
        // Cancel must not bring the emptied section back; this is checked again once the dialog is
        // destroyed.
        third.button(CFindInPacket::IDC_CANCEL)->click();
        EXPECT_EQ(third.result(), int(QDialog::Rejected));
    }
    EXPECT_FALSE(settings::store().childGroups().contains("Find in Packet MRU"));
    EXPECT_EQ(settings::store().value("Find MRU/Query #1").toString(), "from the list finder");
}

} // namespace
