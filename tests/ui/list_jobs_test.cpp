// The event list's long operations as jobs: rows arriving in batches, the
// sort mark, Cancel leaving the list exactly as it was, and the refusal of
// list commands while a job runs.
#include "list_tools_test_support.h"
#include "ui/command_ids.h"
#include "ui/find_dialog.h"
#include "ui/job_runner.h"
#include "ui/list_tools_texts.h"
#include "ui/mru_combo_box.h"
#include "ui/post_capture_filtering.h"

#include <QLineEdit>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace testsupport;

namespace {

const QString kBusy = QString::fromUtf8(JobRunner::kBusyRefusal);

struct ListJobsTest : ListToolsFixture, ::testing::Test
{
    ListJobsTest()
    {
        dlg->resize(900, 700);
        dlg->show();
    }

    // A few thousand rows of mixed kinds and hosts, so every column sorts into a new order.
    void loadMixed(int count = 3000)
    {
        const Frame kinds[] = { Frame::Udp, Frame::Tcp, Frame::Arp, Frame::Marked };
        std::vector<TestPacket> packets;
        for (int i = 0; i < count; ++i)
            packets.push_back(TestPacket { listFrame(kinds[(i * 7 + i / 5) % 4], 1 + (i * 37) % 250) });
        writeFile(paths.workingCapturePath, buildSavefile(packets));
        rebuild();
    }

    // The filter and find dialogs get this text and OK.
    void answer(const QString &text)
    {
        runner = [text](QDialog &dialog) {
            if (auto *find = qobject_cast<CFind *>(&dialog)) {
                find->findText()->setEditText(text);
                find->accept();
            } else if (auto *filter = qobject_cast<CPostCaptureFiltering *>(&dialog)) {
                filter->filterEdit()->setText(text);
                filter->accept();
            }
            return dialog.result();
        };
    }

    // What a cancel must leave untouched.
    struct ListState
    {
        std::vector<std::uint32_t> order;
        int selected;
        int sortedColumn;
        bool ascending;
        bool markShown;
        bool operator==(const ListState &) const = default;
    };
    ListState state() const
    {
        return { model().rowOrder(), list().selectedRow(), list().sortedColumn(),
            list().sortAscending(), list().horizontalHeader()->isSortIndicatorShown() };
    }

    // Holds the runner busy until released.
    std::atomic<bool> release { false };
    void holdRunnerBusy()
    {
        ASSERT_TRUE(dlg->jobs().start({ QStringLiteral("Held"),
            [this](capture::JobProgress &) {
                while (!release)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            },
            {}, {}, {} }));
    }
};

TEST_F(ListJobsTest, SortMarkFollowsFinishedSortsAndLeavesOnRebuild)
{
    loadMixed(50);
    QHeaderView *header = list().horizontalHeader();
    EXPECT_FALSE(header->isSortIndicatorShown());
    clickHeader(2);
    EXPECT_TRUE(header->isSortIndicatorShown());
    EXPECT_EQ(header->sortIndicatorSection(), 2);
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::AscendingOrder);
    clickHeader(2);
    EXPECT_EQ(header->sortIndicatorSection(), 2);
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
    clickHeader(4);
    EXPECT_EQ(header->sortIndicatorSection(), 4);
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::AscendingOrder);
    // The post-capture filter keeps the sorted order, and so the mark.
    answer(QStringLiteral("udp"));
    command(ids::ID_POST_FILTER);
    EXPECT_TRUE(header->isSortIndicatorShown());
    // Back in file order: no mark; the direction state stays for the next click.
    command(ids::ID_REFRESH);
    EXPECT_FALSE(header->isSortIndicatorShown());
    EXPECT_EQ(numbers().front(), 1);
    clickHeader(4);
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
}

TEST_F(ListJobsTest, CancelledSortFilterAndFindLeaveTheListExactlyAsItWas)
{
    loadMixed();
    clickHeader(2); // an earlier sort whose order and mark must survive
    list().selectRow(1234);
    const ListState before = state();
    const int selectedPacket = int(model().packetOfRow(1234));

    clickHeader(2, Qt::LeftButton, false); // would reverse the order
    ASSERT_TRUE(dlg->jobs().isBusy());
    dlg->jobs().cancel();
    dlg->jobs().waitUntilIdle();
    EXPECT_TRUE(state() == before);

    answer(QStringLiteral("tcp"));
    dlg->onCommand(ids::ID_POST_FILTER);
    ASSERT_TRUE(dlg->jobs().isBusy());
    dlg->jobs().cancel();
    dlg->jobs().waitUntilIdle();
    EXPECT_TRUE(state() == before);
    EXPECT_EQ(model().packetOfRow(list().selectedRow()), selectedPacket);

    answer(QStringLiteral("arp"));
    dlg->onCommand(ids::ID_FIND_ANY_COLUMN);
    dlg->jobs().cancel();
    dlg->jobs().waitUntilIdle();
    dlg->onCommand(ids::ID_FIND_NEXT);
    dlg->jobs().cancel();
    dlg->jobs().waitUntilIdle();
    EXPECT_TRUE(state() == before);
    EXPECT_TRUE(prompter->messages.empty()); // no "Could not find" for a cancelled search

    // The cancelled click did not count: the next one reverses the earlier sort.
    clickHeader(2);
    EXPECT_FALSE(list().sortAscending());
    EXPECT_NE(model().rowOrder(), before.order);
}

TEST_F(ListJobsTest, CancelledRebuildKeepsTheRowsReadSoFarAndSaysSo)
{
    loadMixed(20000);
    model().clearRows();
    prompter->messages.clear();
    dlg->RebuildEventList();
    dlg->jobs().cancel();
    dlg->jobs().waitUntilIdle();
    const int listed = model().rowCount();
    EXPECT_LE(listed, 20000);
    ASSERT_EQ(prompter->messages.size(), 1u);
    EXPECT_EQ(prompter->lastMessage(), QString::fromUtf8(listtexts::kRebuildCancelled).arg(listed));
    // The rows so far are the file's first packets, in file order.
    for (int row = 0; row < listed; ++row)
        ASSERT_EQ(model().packetOfRow(row), row);
}

TEST_F(ListJobsTest, ListCommandsAndHeaderClicksAreRefusedWhileAJobRuns)
{
    loadMixed(100);
    list().selectRow(5);
    const ListState before = state();
    const QString workingBefore = model().cellString(5, 0);
    holdRunnerBusy();
    const int refused[] = { ids::ID_FIND_IN_COLUMN, ids::ID_FIND_ANY_COLUMN, ids::ID_FIND_NEXT,
        ids::ID_POST_FILTER, ids::ID_REFRESH, ids::ID_CLEAR_FILE, ids::IDC_CLEAR, ids::ID_LOAD_FILE,
        ids::IDC_LOAD, ids::ID_SAVE_AS_FILE, ids::ID_VIEW_PACKET, ids::ID_EXPORT_PACKET,
        ids::ID_VIEW_REPORT, ids::ID_COPY_ROW, ids::ID_COPY_ALL, ids::ID_FIND_IN_PACKET,
        ids::IDC_START_STOP };
    int dialogsOpened = 0;
    runner = [&dialogsOpened](QDialog &) { return ++dialogsOpened, int(QDialog::Rejected); };
    for (int id : refused) {
        prompter->messages.clear();
        dlg->onCommand(id);
        ASSERT_EQ(prompter->messages.size(), 1u) << id;
        EXPECT_EQ(prompter->lastMessage(), kBusy) << id;
    }
    prompter->messages.clear();
    clickHeader(1, Qt::LeftButton, false);
    EXPECT_EQ(prompter->lastMessage(), kBusy);
    EXPECT_EQ(dialogsOpened, 0);
    EXPECT_TRUE(prompter->questions.empty());
    EXPECT_TRUE(prompter->filePrompts.empty());
    EXPECT_FALSE(dlg->captureSession().isActive());
    release = true;
    dlg->jobs().waitUntilIdle();
    EXPECT_TRUE(state() == before);
    EXPECT_EQ(model().cellString(5, 0), workingBefore);
}

TEST_F(ListJobsTest, ARebuildAskedForWhileBusyRunsAfterTheJob)
{
    loadMixed(30);
    holdRunnerBusy();
    model().clearRows();
    dlg->RebuildEventList();
    EXPECT_EQ(model().rowCount(), 0);
    release = true;
    dlg->jobs().waitUntilIdle();
    EXPECT_EQ(model().rowCount(), 30);
}

// Rows appended in batches: inserted, never a reset, so the selection, the
// current row and the scroll position stay where the user left them.
TEST_F(ListJobsTest, AppendedBatchesKeepSelectionAndScrolling)
{
    loadMixed(2000);
    const auto file = model().captureFile();
    const std::vector<std::uint64_t> offsets(model().recordOffsets().begin(), model().recordOffsets().end());
    model().beginRows(file);
    model().appendRecords(offsets.data(), 500);
    list().selectRow(300);
    list().scrollTo(model().index(300, 0));
    const int scrolled = list().verticalScrollBar()->value();
    int resets = 0, inserted = 0;
    QObject counting; // ends the connections with the test
    QObject::connect(&model(), &QAbstractItemModel::modelAboutToBeReset, &counting, [&resets] { ++resets; });
    QObject::connect(&model(), &QAbstractItemModel::rowsInserted, &counting, [&inserted] { ++inserted; });
    for (std::size_t first = 500; first < offsets.size(); first += 700)
        model().appendRecords(offsets.data() + first, std::min<std::size_t>(700, offsets.size() - first));
    EXPECT_EQ(resets, 0);
    EXPECT_EQ(inserted, 3);
    EXPECT_EQ(model().rowCount(), 2000);
    EXPECT_EQ(list().selectedRow(), 300);
    EXPECT_EQ(list().verticalScrollBar()->value(), scrolled);
    EXPECT_EQ(model().cellString(1999, 0), QStringLiteral("2000"));
}

TEST_F(ListJobsTest, LoadCountsTheRowsItListed)
{
    loadMixed(10);
    std::vector<TestPacket> packets(1500, TestPacket { listFrame(Frame::Tcp, 9) });
    const std::string saved = dir + "/saved.cap";
    writeFile(saved, buildSavefile(packets));
    prompter->paths.push_back(QString::fromStdString(saved));
    prompter->answers.push_back(true);
    command(ids::ID_LOAD_FILE);
    EXPECT_EQ(model().rowCount(), 1500);
    EXPECT_EQ(static_cast<QLineEdit *>(dlg->control(ids::IDC_PACKET_COUNTER))->text(),
        QStringLiteral("1500 packets"));
}

} // namespace
