// Packets that no saved file holds are never thrown away unasked: each way
// of throwing them away asks first, and Save, Discard and Cancel do what they say.
#include "app/left_capture_offer.h"
#include "eventlist/event_list_model.h"
#include "files/file_messages.h"
#include "ui/command_ids.h"
#include "ui/dialog_runner.h"
#include "ui/job_runner.h"
#include "ui/tidewell_dlg.h"
#include "ui_test_support.h"

#include <QLineEdit>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

using namespace testsupport;
namespace msg = files::messages;

namespace {

Bytes twoPackets()
{
    const Bytes a = mac("00:11:22:33:44:55"), b = mac("66:77:88:99:aa:bb");
    std::vector<TestPacket> packets;
    for (int i = 0; i < 2; ++i)
        packets.push_back({ FrameBuilder().ethernet(b, a, 0x0800).ipv4(17, ip4("10.0.0.1"), ip4("10.0.0.2"), 28).udp(53, 53, 8).take(),
            std::uint32_t(1700000000 + i), 0 });
    return buildSavefile(packets);
}

struct UnsavedCapture : ::testing::Test
{
    DialogFixture f;
    std::unique_ptr<CTidewellDlg> dlg;
    const Bytes capture = twoPackets();
    const std::string saved = f.dir + "/kept.cap";

    void SetUp() override { fresh(); }
    // A new window showing an unsaved capture.
    void fresh()
    {
        dlg.reset();
        dlg = std::make_unique<CTidewellDlg>(f.paths, capture::InterfaceTable {});
        f.prompter->messages.clear(); // the "no interfaces" message
        dlg->show();
        // The working file as a crashed run, or a capture, leaves it: unsaved.
        writeFile(f.paths.workingCapturePath, capture);
        dlg->showRecoveredCapture();
        dlg->jobs().waitUntilIdle();
        ASSERT_EQ(dlg->eventModel()->rowCount(), 2);
        ASSERT_TRUE(dlg->hasUnsavedPackets());
    }
    void TearDown() override { dlg.reset(); }

    bool workingFileKept() { return std::filesystem::exists(f.paths.workingCapturePath); }
    void settle() { dlg->jobs().waitUntilIdle(); }
};

// What each way of throwing the packets away looks like once it went on.
struct Way
{
    const char *name;
    std::function<void(CTidewellDlg &)> run;
    // True once the way went on: the window ended, or the file was replaced or emptied.
    std::function<bool(UnsavedCapture &)> wentOn;
};

std::vector<Way> ways()
{
    const auto windowEnded = [](UnsavedCapture &t) { return !t.dlg->isVisible(); };
    const auto fileCleared = [](UnsavedCapture &t) { return !t.workingFileKept(); };
    // Load goes on to its file dialog (left cancelled here).
    const auto loadDialogShown = [](UnsavedCapture &t) {
        return !t.f.prompter->filePrompts.empty()
            && t.f.prompter->filePrompts.back().title == QString::fromUtf8(msg::kLoadTitle);
    };
    return {
        { "Close", [](CTidewellDlg &d) { d.onCommand(ids::IDOK_CLOSE); }, windowEnded },
        { "Escape", [](CTidewellDlg &d) { d.reject(); }, windowEnded },
        { "close box", [](CTidewellDlg &d) { d.close(); }, windowEnded },
        { "Clear command", [](CTidewellDlg &d) { d.onCommand(ids::ID_CLEAR_FILE); }, fileCleared },
        { "Start Capture", [](CTidewellDlg &d) { d.onCommand(ids::IDC_START_STOP); }, fileCleared },
        // The remote dialog answered OK; its empty target fails only once the capture starts.
        { "remote Start Capture",
            [](CTidewellDlg &d) {
                setModalDialogRunner([](QDialog &) { return int(QDialog::Accepted); });
                d.onCommand(ids::ID_REMOTE_CAPTURE);
                setModalDialogRunner({});
            },
            fileCleared },
        { "Load", [](CTidewellDlg &d) { d.onCommand(ids::ID_LOAD_FILE); }, loadDialogShown },
        // Then Load's own question, answered No.
        { "hand-over", [](CTidewellDlg &d) { d.openCaptureFromDesktop(d.paths().programDirectory + "other.cap"); },
            [](UnsavedCapture &t) { return !t.f.prompter->questions.empty(); } },
    };
}

} // namespace

TEST_F(UnsavedCapture, CancelChangesNothingAndDiscardGoesOn)
{
    for (const Way &way : ways()) {
        SCOPED_TRACE(way.name);
        fresh();
        writeFile(f.dir + "/other.cap", capture);
        f.prompter->saveQuestions.clear();
        f.prompter->questions.clear();
        f.prompter->filePrompts.clear();
        f.prompter->saveChoices = { SaveChoice::Cancel };
        way.run(*dlg);
        settle();
        ASSERT_EQ(f.prompter->saveQuestions.size(), 1u);
        EXPECT_EQ(f.prompter->saveQuestions[0], msg::kUnsavedQuestion);
        EXPECT_FALSE(way.wentOn(*this));
        EXPECT_TRUE(dlg->isVisible());
        EXPECT_EQ(readFile(f.paths.workingCapturePath), capture);
        EXPECT_EQ(dlg->eventModel()->rowCount(), 2);
        EXPECT_TRUE(f.prompter->filePrompts.empty());

        f.prompter->saveChoices = { SaveChoice::Discard };
        way.run(*dlg);
        settle();
        EXPECT_EQ(f.prompter->saveQuestions.size(), 2u);
        EXPECT_TRUE(way.wentOn(*this));
    }
}

TEST_F(UnsavedCapture, SaveGoesOnOnlyOnceSaveAsSaved)
{
    for (const Way &way : ways()) {
        SCOPED_TRACE(way.name);
        fresh();
        writeFile(f.dir + "/other.cap", capture);
        f.prompter->questions.clear();
        std::filesystem::remove(saved);
        std::filesystem::remove(f.dir + "/kept.md5");
        f.prompter->filePrompts.clear();
        // Save, then the Save As dialog cancelled: nothing goes.
        f.prompter->saveChoices = { SaveChoice::Save };
        way.run(*dlg);
        settle();
        ASSERT_EQ(f.prompter->filePrompts.size(), 1u);
        EXPECT_EQ(f.prompter->filePrompts[0].title, QString::fromUtf8(msg::kSaveAsTitle));
        EXPECT_FALSE(way.wentOn(*this));
        EXPECT_TRUE(workingFileKept());

        // Save to a file: it holds the packets, then the way goes on.
        f.prompter->saveChoices = { SaveChoice::Save };
        f.prompter->paths = { QString::fromStdString(saved) };
        way.run(*dlg);
        settle();
        EXPECT_EQ(readFile(saved), capture);
        EXPECT_TRUE(way.wentOn(*this));
    }
}

TEST_F(UnsavedCapture, AFailedSaveGoesNowhere)
{
    f.prompter->saveChoices = { SaveChoice::Save };
    // A "folder" that is a file: the copy cannot be made.
    writeFile(f.dir + "/plain", capture);
    f.prompter->paths = { QString::fromStdString(f.dir + "/plain/kept.cap") };
    dlg->onCommand(ids::ID_CLEAR_FILE);
    settle();
    EXPECT_FALSE(f.prompter->messages.empty()); // why it failed
    EXPECT_EQ(readFile(f.paths.workingCapturePath), capture);
    EXPECT_TRUE(dlg->hasUnsavedPackets());
}

TEST_F(UnsavedCapture, SavedOrLoadedFromAFileThatStillExistsAsksNothing)
{
    // Saved: nothing to ask until that file goes.
    f.prompter->paths = { QString::fromStdString(saved) };
    dlg->onCommand(ids::ID_SAVE_AS_FILE);
    settle();
    ASSERT_TRUE(std::filesystem::exists(saved));
    EXPECT_FALSE(dlg->hasUnsavedPackets());
    std::filesystem::remove(saved);
    EXPECT_TRUE(dlg->hasUnsavedPackets());

    // Loaded: the same.
    writeFile(saved, capture);
    f.prompter->saveChoices = { SaveChoice::Discard };
    f.prompter->paths = { QString::fromStdString(saved) };
    f.prompter->answers = { true }; // Load's own question
    dlg->onCommand(ids::ID_LOAD_FILE);
    settle();
    EXPECT_FALSE(dlg->hasUnsavedPackets());
    f.prompter->saveQuestions.clear();
    dlg->onCommand(ids::ID_CLEAR_FILE);
    EXPECT_TRUE(f.prompter->saveQuestions.empty());
    EXPECT_FALSE(workingFileKept());
    // An empty working capture has nothing to lose.
    EXPECT_FALSE(dlg->hasUnsavedPackets());
    dlg->reject();
    EXPECT_TRUE(f.prompter->saveQuestions.empty());
    EXPECT_FALSE(dlg->isVisible());
}

TEST_F(UnsavedCapture, ASignalEndsTheWindowWithoutAsking)
{
    dlg->setEndingUnasked([] { return true; });
    dlg->reject();
    EXPECT_TRUE(f.prompter->saveQuestions.empty());
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_TRUE(workingFileKept());
}

TEST(LeftCaptureOffer, YesShowsItUnsavedNoDeletesItAndAnEndingProgramKeepsIt)
{
    struct Case
    {
        const char *name;
        bool yes;
        bool ending;
        bool kept;
        int rows;
    };
    for (const Case &c : { Case { "Yes", true, false, true, 2 }, Case { "No", false, false, false, 0 },
                           Case { "closed by a signal", false, true, true, 0 } }) {
        SCOPED_TRACE(c.name);
        DialogFixture f;
        CTidewellDlg dlg(f.paths, capture::InterfaceTable {});
        f.prompter->messages.clear();
        writeFile(f.paths.workingCapturePath, twoPackets());
        files::LeftCapture left { 2, 1700000000, 1700000001 };
        f.prompter->answers = { c.yes };
        app::offerLeftCapture(dlg, left, f.paths.workingCapture(), [&c] { return c.ending; });
        dlg.jobs().waitUntilIdle();
        ASSERT_EQ(f.prompter->questions.size(), 1u);
        EXPECT_EQ(f.prompter->questions[0].toStdString(), files::recoveryQuestion(left));
        EXPECT_EQ(std::filesystem::exists(f.paths.workingCapturePath), c.kept);
        EXPECT_EQ(dlg.eventModel()->isHintRowShown() ? 0 : dlg.eventModel()->rowCount(), c.rows);
        EXPECT_EQ(dlg.hasUnsavedPackets(), c.kept);
        if (c.yes) {
            EXPECT_EQ(static_cast<QLineEdit *>(dlg.control(ids::IDC_PACKET_COUNTER))->text(), "2 packets");
        }
    }
}
