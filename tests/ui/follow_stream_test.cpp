// Follow Stream from the event list: the window's views of a conversation,
// paging through a long one, and Save As of one end's bytes.
#include "list_tools_test_support.h"
#include "streams/stream_frames.h"
#include "support/qt_wait.h"
#include "ui/command_ids.h"
#include "ui/follow_stream_window.h"
#include "ui/job_runner.h"
#include "ui/stream_lines_view.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>

using namespace testsupport;
using namespace streamtest;

namespace {
struct FollowStreamTest : ListToolsFixture, ::testing::Test
{
    void loadFrames(const std::vector<Bytes> &frames)
    {
        std::vector<TestPacket> packets;
        for (const Bytes &frame : frames)
            packets.push_back({ frame });
        writeFile(paths.workingCapturePath, buildSavefile(packets));
        rebuild();
    }
    // Follows the row's packet and waits for the whole stream.
    FollowStreamWindow *follow(int row)
    {
        dlg->eventList()->selectRow(row);
        dlg->onCommand(ids::ID_FOLLOW_STREAM);
        dlg->jobs().waitUntilIdle();
        const auto windows = dlg->findChildren<FollowStreamWindow *>();
        return windows.isEmpty() ? nullptr : windows.last();
    }
    static std::vector<std::string> texts(const std::vector<streams::StreamLine> &lines)
    {
        std::vector<std::string> out;
        for (const auto &line : lines)
            out.push_back(line.text);
        return out;
    }
    const Ends ends;
    const Bytes arp = FrameBuilder()
                          .ethernet(mac("ff:ff:ff:ff:ff:ff"), mac("00:00:00:00:00:02"), 0x0806)
                          .arp(1, mac("00:00:00:00:00:02"), ip4("10.0.0.2"),
                              mac("00:00:00:00:00:00"), ip4("10.0.0.1"))
                          .take();
    std::vector<Bytes> conversation()
    {
        return {
            tcpFrame(ends, true, 100, 0, kSyn),
            arp,
            tcpFrame(ends, true, 101, 1, kAck, "GET / HTTP/1.1\r\nHost: x\r\n\r\n"),
            tcpFrame(ends, false, 1, 128, kAck, std::string("HTTP/1.1 200 OK\r\n\x01\x02", 19)),
            tcpFrame(ends, false, 30, 128, kAck, "after a gap"),
        };
    }
};
} // namespace

TEST_F(FollowStreamTest, ShowsBothEndsInTheOrderSentInTheirColoursAsTextHexAndRaw)
{
    loadFrames(conversation());
    dlg->show();
    FollowStreamWindow *window = follow(3); // a packet of end B
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->isComplete());
    EXPECT_TRUE(window->endsText().contains("A: 10.0.0.1:40000"));
    EXPECT_TRUE(window->endsText().contains("B: 10.0.0.2:80"));
    const auto lines = window->linesView()->shownLines();
    EXPECT_EQ(texts(lines),
        (std::vector<std::string> { "GET / HTTP/1.1", "Host: x", "", "HTTP/1.1 200 OK", "..",
            "[10 bytes missing]", "after a gap" }));
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[0].direction, streams::Direction::AToB);
    EXPECT_EQ(lines[3].direction, streams::Direction::BToA);
    EXPECT_NE(StreamLinesView::textColour(streams::Direction::AToB),
        StreamLinesView::textColour(streams::Direction::BToA));

    window->viewBox()->setCurrentIndex(1);
    EXPECT_EQ(window->linesView()->shownLines().at(0).text.substr(0, 20), "0000 47 45 54 20 2F ");
    window->viewBox()->setCurrentIndex(2);
    window->endBox()->setCurrentIndex(1);
    EXPECT_EQ(texts(window->linesView()->shownLines()),
        (std::vector<std::string> { "485454502f312e3120323030204f4b0d0a0102", "[10 bytes missing]",
            "616674", "6572206120676170" }));

    QTest::keyClick(window, Qt::Key_Escape);
    EXPECT_FALSE(window->isVisible());
}

TEST_F(FollowStreamTest, ARowThatIsNeitherTcpNorUdpGetsAMessageAndNoWindow)
{
    loadFrames(conversation());
    EXPECT_EQ(follow(1), nullptr);
    ASSERT_EQ(prompter->messages.size(), 1u);
    EXPECT_EQ(prompter->messages[0].text, FollowStreamWindow::kNotTcpOrUdp);
}

TEST_F(FollowStreamTest, ALongStreamPagesInAsItIsScrolledTo)
{
    std::vector<Bytes> frames { tcpFrame(ends, true, 0, 0, kSyn) };
    std::uint32_t seq = 1;
    for (int i = 0; i < 3000; ++i) {
        const std::string line = "line " + std::to_string(i) + "\n";
        frames.push_back(tcpFrame(ends, true, seq, 0, kAck, line));
        seq += std::uint32_t(line.size());
    }
    loadFrames(frames);
    dlg->show();
    FollowStreamWindow *window = follow(0);
    ASSERT_TRUE(window);
    StreamLinesView *view = window->linesView();
    EXPECT_EQ(view->shownLines().at(0).text, "line 0");
    QTest::keyClick(view, Qt::Key_End);
    const auto last = view->shownLines();
    ASSERT_FALSE(last.empty());
    EXPECT_EQ(last.back().text, "line 2999");
    EXPECT_EQ(int(last.size()), view->linesPerPage());
    view->scrollLines(-view->linesPerPage());
    EXPECT_EQ(
        view->shownLines().at(0).text, "line " + std::to_string(3000 - 2 * view->linesPerPage()));
    // A drag of the bar to its middle lands on a whole line there.
    view->scrollToUnit(window->chunks().at(1500).streamOffset);
    EXPECT_EQ(view->shownLines().at(0).text, "line 1500");
    QTest::keyClick(view, Qt::Key_Home);
    EXPECT_EQ(view->shownLines().at(0).text, "line 0");
}

TEST_F(FollowStreamTest, SaveAsWritesTheChosenEndsBytesExactlyOrReportsTheFailedWrite)
{
    loadFrames(conversation());
    FollowStreamWindow *window = follow(0);
    ASSERT_TRUE(window);
    const std::string saved = dir + "/b.bin";
    writeFile(saved, Bytes { 'o', 'l', 'd' });
    window->endBox()->setCurrentIndex(1);
    prompter->paths = { QString::fromStdString(saved) };
    window->saveAs();
    dlg->jobs().waitUntilIdle();
    const Bytes expected = [] {
        const std::string b = std::string("HTTP/1.1 200 OK\r\n\x01\x02", 19) + "after a gap";
        return Bytes(b.begin(), b.end());
    }();
    EXPECT_EQ(readFile(saved), expected);
    EXPECT_TRUE(prompter->messages.empty());
    ASSERT_EQ(prompter->filePrompts.size(), 1u);
    EXPECT_EQ(prompter->filePrompts[0].title, FollowStreamWindow::kSaveTitle);

    // A folder that does not exist: an error, and nothing left behind.
    prompter->paths = { QString::fromStdString(dir + "/missing/a.bin") };
    window->saveAs();
    dlg->jobs().waitUntilIdle();
    EXPECT_EQ(prompter->messages.size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(dir + "/missing"));
    // No temporary file stays beside the destinations.
    for (const auto &entry : std::filesystem::directory_iterator(dir.path()))
        EXPECT_EQ(entry.path().filename().string().rfind(".", 0), std::string::npos)
            << entry.path();
}

TEST_F(FollowStreamTest, CancelKeepsWhatWasFoundAndSaysTheStreamWasCutShort)
{
    loadFrames(conversation());
    dlg->eventList()->selectRow(0);
    dlg->onCommand(ids::ID_FOLLOW_STREAM);
    dlg->jobs().cancel();
    dlg->jobs().waitUntilIdle();
    auto *window = dlg->findChild<FollowStreamWindow *>();
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->wasStopped());
    EXPECT_FALSE(dlg->jobs().isBusy());
    EXPECT_TRUE(window->endsText().endsWith(FollowStreamWindow::kStopped));
    // A new capture's list closes the window: the file it reads may be emptied.
    writeFile(paths.workingCapturePath, buildSavefile({ { arp } }));
    rebuild();
    EXPECT_TRUE(pumpUntil([&] { return dlg->findChild<FollowStreamWindow *>() == nullptr; }, 5000));
}
