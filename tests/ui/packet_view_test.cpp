// The packet contents viewer in view mode, opened by command 32771.
#include "capture/capture_file.h"
#include "decode/packet_parse.h"
#include "ui/command_ids.h"
#include "eventlist/event_list_model.h"
#include "ui/dialog_runner.h"
#include "ui/packet_view.h"
#include "ui/sort_list_ctrl.h"
#include "ui/job_runner.h"
#include "ui/tidewell_dlg.h"
#include "ui_test_support.h"

#include <QApplication>
#include <QKeyEvent>
#include <QFontMetrics>
#include <QPlainTextEdit>
#include <QPushButton>
#include <gtest/gtest.h>

#include <numeric>

using namespace testsupport;

namespace {

// Five UDP packets whose ports name their position (5000 + i), so the texts differ.
std::vector<TestPacket> fivePackets(std::uint16_t portBase = 5000)
{
    const Bytes a = mac("00:11:22:33:44:55"), b = mac("66:77:88:99:aa:bb");
    std::vector<TestPacket> packets;
    for (std::uint16_t i = 0; i < 5; ++i) {
        // The lengths follow from the payload: 8 bytes of UDP header and 4 of "data" make 12, and
        // a 20-byte IPv4 header brings the total to 32. A longer text needs both numbers changed.
        packets.push_back({ FrameBuilder()
                                .ethernet(b, a, 0x0800)
                                .ipv4(17, ip4("10.0.0.1"), ip4("10.0.0.2"), 32)
                                .udp(std::uint16_t(portBase + i), 53, 12)
                                .text("data")
                                .take(),
            1700000000u + i, i * 1000u });
    }
    return packets;
}

struct ViewerCommand : ::testing::Test
{
    DialogFixture f;
    std::unique_ptr<CTidewellDlg> dlg;
    int viewerRuns = 0;
    std::function<void(CPacketView &)> drive = [](CPacketView &) {};

    void SetUp() override
    {
        dlg = std::make_unique<CTidewellDlg>(f.paths, capture::InterfaceTable {});
        // Constructing the dialog without interfaces already shows a message. It is dropped so
        // that tests can compare the exact list of messages.
        f.prompter->messages.clear(); // "no interfaces"
        // Stands in for the dialog's own event loop: drive works on the viewer directly, and the
        // command gets Accepted back at once, whatever drive did.
        setModalDialogRunner([this](QDialog &dialog) {
            auto *viewer = dynamic_cast<CPacketView *>(&dialog);
            EXPECT_NE(viewer, nullptr);
            if (viewer) {
                ++viewerRuns;
                drive(*viewer);
            }
            return int(QDialog::Accepted);
        });
    }
    // The runner captures this fixture, so it must be removed before the fixture is destroyed.
    void TearDown() override { setModalDialogRunner(nullptr); }

    // Replaces the working capture file and refreshes the list from it. The refresh runs as a job,
    // so the rows can be relied on only after waitUntilIdle. Messages from loading are cleared
    // last, which leaves only those of the command under test.
    void load(const std::vector<TestPacket> &packets)
    {
        writeFile(f.paths.workingCapturePath, buildSavefile(packets));
        dlg->onCommand(ids::ID_REFRESH);
        dlg->jobs().waitUntilIdle();
        f.prompter->messages.clear();
    }

    // What the parser makes of the working capture file's packet at position.
    decode::PacketTexts expectedTexts(std::uint64_t position) const
    {
        // Opens the file separately from the viewer, so a viewer that reads the wrong record
        // disagrees with this result. The position counts records in file order, not rows in the
        // list.
        auto file = capture::CaptureFile::open(f.paths.workingCapturePath, nullptr);
        decode::PacketRecord record;
        const auto offsets = file->recordOffsets();
        EXPECT_TRUE(file->recordAt(offsets.at(position), record));
        return decode::ParsePacketTexts(record);
    }

    void expectShows(const CPacketView &viewer, std::uint64_t position) const
    {
        const decode::PacketTexts expected = expectedTexts(position);
        EXPECT_EQ(viewer.packetIndex(), position);
        EXPECT_EQ(viewer.hexText(), expected.hex);
        EXPECT_EQ(viewer.parseText(), expected.parse);
        EXPECT_EQ(viewer.hexEdit()->toPlainText(),
            QString::fromStdString(expected.hex).replace("\r\n", "\n"));
        EXPECT_NE(viewer.parseText().find(std::to_string(5000 + position)), std::string::npos);
        // The title names the packet by its number, as its "No." cell does.
        EXPECT_EQ(viewer.windowTitle().toStdString(),
            "Quillmark::View Packet Contents \u2013 Packet " + std::to_string(position + 1));
    }

    std::vector<QString> messages() const
    {
        std::vector<QString> texts;
        for (const auto &shown : f.prompter->messages)
            texts.push_back(shown.text);
        return texts;
    }
};

TEST_F(ViewerCommand, ShowsTheSelectedPacketsTextsAndLooksAsTheTemplateSays)
{
    load(fivePackets());
    dlg->eventList()->selectRow(2);
    drive = [&](CPacketView &viewer) {
        expectShows(viewer, 2);
        EXPECT_EQ(viewer.mode(), CPacketView::Mode::View);
        EXPECT_TRUE(viewer.hexEdit()->extraSelections().isEmpty()); // nothing searched for
        const struct
        {
            int id;
            const char *caption, *tooltip;
        } buttons[] = {
            { CPacketView::IDC_PREV, "Prev Packet", "View Previous Packet" },
            { CPacketView::IDC_NEXT, "Next Packet", "View Next Packet" },
            { CPacketView::IDC_CLOSE, "Close", "Close Packet Contents Viewer" },
        };
        for (const auto &b : buttons) {
            EXPECT_EQ(viewer.button(b.id)->text(), b.caption);
            EXPECT_EQ(viewer.button(b.id)->toolTip(), b.tooltip);
            EXPECT_FALSE(viewer.button(b.id)->icon().isNull());
        }
        for (QPlainTextEdit *edit : { viewer.hexEdit(), viewer.parseEdit() }) {
            EXPECT_TRUE(edit->isReadOnly());
            // Every character as wide as the next keeps the dump's columns in line.
            // (Fontconfig does not mark every monospaced font as fixed pitch.)
            const QFontMetrics metrics(edit->font());
            EXPECT_EQ(metrics.horizontalAdvance(QLatin1Char('i')), metrics.horizontalAdvance(QLatin1Char('W')));
            EXPECT_EQ(metrics.horizontalAdvance(QLatin1Char('.')), metrics.horizontalAdvance(QLatin1Char('0')));
        }
    };
    dlg->onCommand(ids::ID_VIEW_PACKET);
    EXPECT_EQ(viewerRuns, 1);
    EXPECT_TRUE(messages().empty());
}

TEST_F(ViewerCommand, StepsThroughPacketsAndStopsAtBothEnds)
{
    load(fivePackets());
    dlg->eventList()->selectRow(0);
    drive = [&](CPacketView &viewer) {
        viewer.onPrev();
        EXPECT_EQ(
            messages(), std::vector<QString> { "Reached the beginning of the captured packets." });
        expectShows(viewer, 0);
        EXPECT_EQ(dlg->selectedRow(), 0);
        // The list's selection goes with each step.
        for (std::uint64_t position = 1; position < 5; ++position) {
            viewer.button(CPacketView::IDC_NEXT)->click();
            expectShows(viewer, position);
            EXPECT_EQ(dlg->selectedRow(), int(position));
        }
        viewer.onNext();
        EXPECT_EQ(messages().back(), "Reached the end of the captured packets.");
        expectShows(viewer, 4);
        EXPECT_EQ(dlg->selectedRow(), 4);
        viewer.button(CPacketView::IDC_PREV)->click();
        expectShows(viewer, 3);
        EXPECT_EQ(dlg->selectedRow(), 3);
        EXPECT_EQ(messages().size(), 2u);
    };
    dlg->onCommand(ids::ID_VIEW_PACKET);
    EXPECT_EQ(viewerRuns, 1);
    EXPECT_EQ(dlg->selectedRow(), 3); // where the viewer left it
}

// In a list sorted out of file order, each step selects the row far away
// that shows the next packet, and scrolls it into view.
TEST_F(ViewerCommand, StepsSelectAndScrollToTheRowOfThePacketInASortedList)
{
    std::vector<TestPacket> packets;
    for (int i = 0; i < 60; ++i) {
        for (TestPacket &packet : fivePackets(std::uint16_t(5000 + 5 * i)))
            packets.push_back(std::move(packet));
    }
    load(packets);
    dlg->resize(900, 500);
    dlg->show();
    // Packet p on row (p * 7) % 300: neighbours in the file stand far apart.
    std::vector<std::uint32_t> order(300);
    for (std::uint32_t p = 0; p < 300; ++p)
        order[(p * 7) % 300] = p;
    dlg->eventList()->showRows(order);
    dlg->eventList()->selectRow(7 * 100 % 300); // packet 100
    const auto rowIsInView = [&](int row) {
        CSortListCtrl *list = dlg->eventList();
        return list->viewport()->rect().contains(list->visualRect(list->model()->index(row, 0)));
    };
    drive = [&](CPacketView &viewer) {
        ASSERT_EQ(viewer.packetIndex(), 100u);
        for (std::uint32_t packet = 101; packet < 120; ++packet) {
            viewer.onNext();
            ASSERT_EQ(viewer.packetIndex(), packet);
            EXPECT_EQ(dlg->selectedRow(), int(packet * 7 % 300)) << packet;
            EXPECT_TRUE(rowIsInView(dlg->selectedRow())) << packet;
        }
        viewer.onPrev();
        EXPECT_EQ(dlg->selectedRow(), int(118 * 7 % 300));
        EXPECT_TRUE(rowIsInView(dlg->selectedRow()));
    };
    dlg->onCommand(ids::ID_VIEW_PACKET);
    EXPECT_EQ(viewerRuns, 1);
}

TEST_F(ViewerCommand, RowSelectsThePacketItsNumberNamesAndTheRowCountBoundsNext)
{
    load(fivePackets());
    // Sorted in reverse: row 0 shows the last packet.
    dlg->eventModel()->setRowOrder({ 4, 3, 2, 1, 0 });
    dlg->eventList()->selectRow(0);
    drive = [&](CPacketView &viewer) { expectShows(viewer, 4); };
    dlg->onCommand(ids::ID_VIEW_PACKET);

    // Filtered to two rows (packets 0 and 3): Next from packet 0 shows packet 1,
    // and a further step meets the bound of two rows.
    dlg->eventModel()->setRowOrder({ 0, 3 });
    dlg->eventList()->selectRow(0);
    drive = [&](CPacketView &viewer) {
        viewer.onNext();
        expectShows(viewer, 1);
        // No row shows packet 1: the selection stays where it was.
        EXPECT_EQ(dlg->selectedRow(), 0);
        viewer.onNext();
        EXPECT_EQ(messages(), std::vector<QString> { "Reached the end of the captured packets." });
        expectShows(viewer, 1);
    };
    dlg->onCommand(ids::ID_VIEW_PACKET);

    // Packet 3 on the last of the two rows lies beyond the bound: Next keeps
    // the index on it, and Prev steps back from it, not from the last row.
    dlg->eventList()->selectRow(1);
    f.prompter->messages.clear();
    drive = [&](CPacketView &viewer) {
        viewer.onNext();
        EXPECT_EQ(messages(), std::vector<QString> { "Reached the end of the captured packets." });
        expectShows(viewer, 3);
        viewer.onPrev();
        expectShows(viewer, 2);
    };
    dlg->onCommand(ids::ID_VIEW_PACKET);
    EXPECT_EQ(viewerRuns, 3);
}

TEST_F(ViewerCommand, NothingSelectedOpensNothing)
{
    load(fivePackets());
    // Without a selected row the command returns quietly: no viewer and no message.
    dlg->eventList()->clearSelection();
    dlg->onCommand(ids::ID_VIEW_PACKET);
    EXPECT_EQ(viewerRuns, 0);
    EXPECT_TRUE(messages().empty());
}

TEST_F(ViewerCommand, HintRowWithoutAFileOpensEmptyAndSilently)
{
    dlg->eventList()->selectRow(0); // the hint row
    drive = [&](CPacketView &viewer) {
        EXPECT_EQ(viewer.packetIndex(), 0u);
        EXPECT_TRUE(viewer.hexEdit()->toPlainText().isEmpty());
        EXPECT_TRUE(viewer.parseEdit()->toPlainText().isEmpty());
        EXPECT_EQ(viewer.windowTitle(), "Quillmark::View Packet Contents"); // no packet to name
        viewer.onNext(); // one row: the end
        EXPECT_EQ(viewer.packetIndex(), 0u);
    };
    dlg->onCommand(ids::ID_VIEW_PACKET);
    EXPECT_EQ(viewerRuns, 1);
    EXPECT_EQ(messages(), std::vector<QString> { "Reached the end of the captured packets." });
}

TEST_F(ViewerCommand, HintRowShowsTheFirstPacketOfAWorkingFileTheListDoesNotHold)
{
    // The file appears after the list showed the hint row (no refresh).
    writeFile(f.paths.workingCapturePath, buildSavefile(fivePackets()));
    dlg->eventList()->selectRow(0);
    // The model holds no capture here, so the packet shown has to come from the working file
    // itself.
    drive = [&](CPacketView &viewer) { expectShows(viewer, 0); };
    dlg->onCommand(ids::ID_VIEW_PACKET);
    EXPECT_EQ(viewerRuns, 1);
}

TEST_F(ViewerCommand, ReadsTheCaptureTheListHoldsNow)
{
    load(fivePackets(5000));
    // Both captures use the same path and differ only in their ports. Packet 1 must now show 6001;
    // finding 5001 would mean the viewer still read the replaced capture.
    load(fivePackets(6000)); // a refresh replaces the list's capture
    dlg->eventList()->selectRow(1);
    drive = [&](CPacketView &viewer) {
        EXPECT_NE(viewer.parseText().find("6001"), std::string::npos);
        EXPECT_EQ(viewer.parseText().find("5001"), std::string::npos);
    };
    dlg->onCommand(ids::ID_VIEW_PACKET);
    EXPECT_EQ(viewerRuns, 1);
}

TEST_F(ViewerCommand, CloseAndEscapeEndTheViewer)
{
    load(fivePackets());
    PacketSource packets(*dlg->eventModel(), f.paths.workingCapturePath);
    std::string text;
    std::uint32_t start = 0;
    for (bool escape : { false, true }) {
        // Built directly and shown without the modal runner, because this test is about how the
        // viewer closes. Each way of closing gets a new viewer, so the second does not start from
        // one already hidden.
        CPacketView viewer(dlg->eventList(), packets, 0, CPacketView::Mode::View, text, start, dlg->jobs());
        viewer.show();
        if (escape) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            // sendEvent delivers the key press before it returns, so visibility can be checked
            // without running an event loop.
            QApplication::sendEvent(&viewer, &press);
        } else {
            viewer.button(CPacketView::IDC_CLOSE)->click();
        }
        EXPECT_FALSE(viewer.isVisible()) << escape;
    }
}

} // namespace
