// The capture file commands of the main dialog, run through onCommand: Clear,
// Save As, Load, Refresh, single packet export, the report, the clipboard and
// the external analyser.
#include "files/file_dialogs.h"
#include "files/file_messages.h"
#include "files/html_report.h"
#include "ui/command_ids.h"
#include "ui/desktop_opener.h"
#include "ui/notice_display.h"
#include "support/qt_wait.h"
#include "eventlist/event_list_model.h"
#include "ui/job_runner.h"
#include "ui/sort_list_ctrl.h"
#include "ui/tidewell_dlg.h"
#include "ui_test_support.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QTimer>
#include <QCryptographicHash>
#include <QLineEdit>
#include <gtest/gtest.h>
#include <pcap/pcap.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <filesystem>
#include <map>

using namespace testsupport;
namespace msg = files::messages;

namespace {

// Records what the commands hand to other programs; starts nothing.
struct RecordingOpener : DesktopOpener
{
    // Both methods record the call before they answer, so a launch set to fail is noted too. A
    // test that goes on to check for no launch clears this list first.
    std::vector<QString> opened;
    std::vector<files::BrowserLaunch> started;
    // Filled in step with started: the folder at an index belongs to the launch at the same index
    // there.
    std::vector<QString> workingFolders;
    // The answer given to the caller's done callback by both methods. A test sets it to false to
    // play a desktop or browser that cannot be started, and back to true before it expects a
    // launch to work.
    bool succeed = true;

    // Answers at once; the real opener answers later, on the event loop.
    void openWithDesktop(const QString &path, QObject *, Done done) override
    {
        opened.push_back(path);
        done(succeed);
    }
    void startBrowser(const files::BrowserLaunch &launch, const QString &workingFolder, QObject *,
        Done done) override
    {
        started.push_back(launch);
        workingFolders.push_back(workingFolder);
        done(succeed);
    }
};

// Also notes which button each question makes the default.
struct DefaultNotingPrompter : ScriptedPrompter
{
    // One entry for each question asked, in the order asked. SetUp and run leave it alone, so a
    // test compares the whole list with what it expects.
    std::vector<bool> yesDefaults;
    bool question(QWidget *parent, const QString &text, bool yesIsDefault) override
    {
        yesDefaults.push_back(yesIsDefault);
        return ScriptedPrompter::question(parent, text, yesIsDefault);
    }
};

// One UDP, one ARP and one TCP packet, a second apart, with microseconds 1, 250000 and 999999, so
// that a lost or rounded fraction shows. The optional fourth field is the length on the wire; the
// first two packets leave it out, which means that they were stored whole. In the UDP packet the
// IPv4 length 28 is 20 header bytes plus the 8 of UDP.
std::vector<TestPacket> threePackets()
{
    const Bytes a = mac("00:11:22:33:44:55"), b = mac("66:77:88:99:aa:bb");
    std::vector<TestPacket> packets;
    packets.push_back({ FrameBuilder()
                            .ethernet(b, a, 0x0800)
                            .ipv4(17, ip4("10.0.0.1"), ip4("10.0.0.2"), 28)
                            .udp(53, 53, 8)
                            .take(),
        1700000000, 1 });
    packets.push_back({ FrameBuilder()
                            .ethernet(b, a, 0x0806)
                            .be16(1)
                            .be16(0x0800)
                            .u8(6)
                            .u8(4)
                            .be16(1)
                            .raw(a)
                            .raw(ip4("10.0.0.1"))
                            .raw(b)
                            .raw(ip4("10.0.0.9"))
                            .take(),
        1700000001, 250000 });
    // Stored cut: 20 of 90 bytes.
    Bytes cut = FrameBuilder()
                    .ethernet(b, a, 0x0800)
                    .ipv4(6, ip4("10.0.0.3"), ip4("10.0.0.4"), 76)
                    .take();
    // What stays is the 14-byte Ethernet header and the first 6 bytes of the IPv4 header, so the
    // IP addresses are not among the stored bytes. The wire length 90 is those 14 bytes plus the
    // IPv4 length 76.
    cut.resize(20);
    packets.push_back({ cut, 1700000002, 999999, 90 });
    return packets;
}

// Gives 32 lower-case hex digits with no line end. The tests compare this text with the whole
// content of a .md5 file, so a change of case or an added newline in the signature format fails
// them.
std::string hexMd5(const Bytes &bytes)
{
    return QCryptographicHash::hash(
        QByteArrayView(bytes.data(), qsizetype(bytes.size())), QCryptographicHash::Md5)
        .toHex()
        .toStdString();
}

bool exists(const std::string &path)
{
    return std::filesystem::exists(path);
}

std::string textOf(const Bytes &bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

// Lists one level only, folders included. Directory iteration has no fixed order, hence the sort:
// two listings can then be compared with ==. A folder that does not exist throws.
std::vector<std::string> namesIn(const std::string &folder)
{
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The names in folder once a cancelled copy's work, which may go on after
// the window is back, has removed its temporary files; at once, the names
// other than those temporary files. Waits at most ten seconds.
std::vector<std::string> namesOnceCancelledWorkEnds(const std::string &folder, const std::vector<std::string> &expected)
{
    // Lists the folder without names that both start with a dot and end in .part. A .part file
    // without the leading dot still counts as made.
    const auto made = [&] {
        std::vector<std::string> names = namesIn(folder);
        std::erase_if(names, [](const std::string &name) { return name.starts_with('.') && name.ends_with(".part"); });
        return names;
    };
    EXPECT_EQ(made(), expected); // nothing looks made, even while the work ends
    std::vector<std::string> names = namesIn(folder);
    // From here the full listing is compared, temporary files included: up to 1000 waits of 10 ms.
    // On a timeout the last listing is returned as it is, so the caller's own comparison fails and
    // prints the names left over.
    for (int waited = 0; names != expected && waited < 1000; ++waited) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        names = namesIn(folder);
    }
    return names;
}

struct FileCommands : ::testing::Test
{
    DialogFixture f;
    // This pointer and opener do not own their objects: SetUp moves ownership into install and
    // keeps only the address for scripting and checking.
    DefaultNotingPrompter *prompter = nullptr;
    RecordingOpener *opener = nullptr;
    std::unique_ptr<CTidewellDlg> dlg;
    // The exact bytes of the working file after SetUp. Tests compare against them to show that a
    // command left the file alone or copied it whole.
    Bytes capture = buildSavefile(threePackets());

    void SetUp() override
    {
        auto scripted = std::make_unique<DefaultNotingPrompter>();
        prompter = scripted.get();
        Prompter::install(std::move(scripted));
        f.prompter = prompter;
        auto recording = std::make_unique<RecordingOpener>();
        opener = recording.get();
        DesktopOpener::install(std::move(recording));
        dlg = std::make_unique<CTidewellDlg>(f.paths, capture::InterfaceTable {});
        prompter->messages.clear(); // the "no interfaces" message of start-up
        // The working file written below stands for a capture that may be
        // thrown away; the question about unsaved packets has tests of its own.
        prompter->unscriptedSaveChoice = SaveChoice::Discard;
        writeFile(f.paths.workingCapturePath, capture);
        run(ids::ID_REFRESH);
    }
    void TearDown() override
    {
        dlg.reset();
        DesktopOpener::install(nullptr);
    }

    // Runs a command to its end, the job it starts included.
    void run(int id)
    {
        dlg->onCommand(id);
        // onCommand can return with its job still running. Without this wait a test would look at
        // files and rows that the job has yet to change.
        dlg->jobs().waitUntilIdle();
    }
    EventListModel &model() { return *dlg->eventModel(); }
    QString counter()
    {
        return static_cast<QLineEdit *>(dlg->control(ids::IDC_PACKET_COUNTER))->text();
    }
    std::vector<QString> column(int c)
    {
        std::vector<QString> cells;
        for (int row = 0; row < model().rowCount(); ++row)
            cells.push_back(model().cellString(row, c));
        return cells;
    }
    // A snapshot of the texts in display order. Comparing two of them catches changed cells as
    // well as rows that were added, dropped or moved.
    std::vector<std::vector<QString>> allCells()
    {
        std::vector<std::vector<QString>> rows;
        for (int row = 0; row < model().rowCount(); ++row) {
            rows.emplace_back();
            for (int c = 0; c < model().columnCount(); ++c)
                rows.back().push_back(model().cellString(row, c));
        }
        return rows;
    }
    // The state after Clear: one row with the hint in column 1 and nothing in the number column.
    // It differs from the list with no rows at all that Refresh gives when the working file is
    // missing.
    bool showsOnlyHintRow()
    {
        return model().rowCount() == 1
            && model().cellString(0, 1) == "Right click here for more options"
            && model().cellString(0, 0).isEmpty();
    }
    QString answerPath(const std::string &path) { return QString::fromStdString(path); }
};

void expectPrompt(const FilePrompt &prompt, FilePrompt::Mode mode, const char *title,
    const char *initialName, const char *defaultSuffix, QStringList typeFilters,
    bool confirmOverwrite)
{
    EXPECT_EQ(prompt.mode, mode);
    EXPECT_EQ(prompt.title, title);
    EXPECT_EQ(prompt.directory, files::documentsFolder());
    EXPECT_EQ(prompt.initialName, initialName);
    EXPECT_EQ(prompt.defaultSuffix, defaultSuffix);
    EXPECT_EQ(prompt.nameFilters, typeFilters << "All Files (*)");
    // The dialog opens on the first type, not on whatever it chose last.
    EXPECT_EQ(prompt.selectedNameFilter, typeFilters.constFirst());
    EXPECT_EQ(prompt.confirmOverwrite, confirmOverwrite);
}

} // namespace

TEST_F(FileCommands, ClearButtonAsksWithNoAsDefaultAndOnlyYesClears)
{
    ASSERT_EQ(model().rowCount(), 3);
    // Set by hand because the refresh in SetUp does not write the counter. With a known text in
    // place, the No case can show that it stays and the Yes case that it changes.
    static_cast<QLineEdit *>(dlg->control(ids::IDC_PACKET_COUNTER))->setText("3 packets");

    prompter->answers = { false };
    run(ids::IDC_CLEAR);
    ASSERT_EQ(prompter->questions.size(), 1u);
    EXPECT_EQ(prompter->questions[0], msg::kClearQuestion);
    EXPECT_EQ(prompter->yesDefaults, std::vector<bool> { false });
    EXPECT_TRUE(exists(f.paths.workingCapturePath));
    EXPECT_EQ(model().rowCount(), 3);
    EXPECT_EQ(counter(), "3 packets");

    prompter->answers = { true };
    run(ids::IDC_CLEAR);
    EXPECT_FALSE(exists(f.paths.workingCapturePath));
    EXPECT_TRUE(showsOnlyHintRow());
    EXPECT_EQ(counter(), "0 packets");
    EXPECT_TRUE(prompter->messages.empty());

    // The menu command asks nothing; Clear of a missing file says nothing either.
    run(ids::ID_CLEAR_FILE);
    // Still the two questions from the two button presses, so the menu command added none.
    EXPECT_EQ(prompter->questions.size(), 2u);
    EXPECT_TRUE(prompter->messages.empty());
    EXPECT_TRUE(showsOnlyHintRow());
}

TEST_F(FileCommands, RefusalsWhileCapturingTouchNothing)
{
    const struct
    {
        int command;
        const char *refusal;
    } cases[] = {
        { ids::ID_CLEAR_FILE, msg::kClearWhileCapturing.data() },
        { ids::IDC_CLEAR, msg::kClearWhileCapturing.data() }, // after Yes to its question
        { ids::ID_SAVE_AS_FILE, msg::kChangeDisplayWhileCapturing.data() },
        { ids::IDC_SAVE_AS, msg::kChangeDisplayWhileCapturing.data() },
        { ids::ID_LOAD_FILE, msg::kChangeDisplayWhileCapturing.data() },
        { ids::IDC_LOAD, msg::kChangeDisplayWhileCapturing.data() },
        { ids::ID_REFRESH, msg::kChangeDisplayWhileCapturing.data() },
        { ids::ID_EXPORT_PACKET, msg::kPacketDatabaseWhileCapturing.data() },
    };
    // The rows now show packets 3 and 1. If a refused command rebuilt the list, packet 2 would
    // come back and the snapshot would differ.
    model().setRowOrder({ 2, 0 }); // a filtered list that a rebuild would undo
    // Gives the export command a packet to write, so that its refusal comes from the running
    // capture and not from a missing selection.
    dlg->eventList()->selectRow(1);
    const auto before = allCells();
    dlg->holdCaptureMarkerForTests(true);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.command);
        prompter->messages.clear();
        // Answers and a path are supplied although at most one question is due. A command that
        // slipped past its refusal would then run on and be caught by the checks on the file, the
        // rows and x.cap.
        prompter->answers = { true, true };
        prompter->paths = { answerPath(f.dir + "/x.cap") };
        run(c.command);
        ASSERT_EQ(prompter->messages.size(), 1u);
        EXPECT_EQ(prompter->messages[0].text, c.refusal);
        // The refusal must come before the file dialog, so the user does not pick a name for
        // nothing.
        EXPECT_TRUE(prompter->filePrompts.empty());
        EXPECT_EQ(readFile(f.paths.workingCapturePath), capture);
        EXPECT_EQ(allCells(), before);
    }
    EXPECT_EQ(prompter->beeps, 0);
    EXPECT_FALSE(exists(f.dir + "/x.cap"));
}

TEST_F(FileCommands, SaveAsWritesAnIdenticalCopyAndItsSignature)
{
    // The signature file holds the digest as hex text, so the expected bytes are the characters of
    // that text and not the 16 raw digest bytes.
    const Bytes expectedSignature = [this] {
        const std::string hex = hexMd5(capture);
        return Bytes(hex.begin(), hex.end());
    }();
    // The name is cut at its first dot and gets .cap, so trace.old.txt becomes trace.cap and not
    // trace.old.cap. A .cap ending in any case is kept as typed: TRACE.CAP stays, and its
    // signature is TRACE.md5.
    const struct
    {
        int command;
        std::string chosen;
        std::string written;
        std::string signature;
    } cases[] = {
        { ids::ID_SAVE_AS_FILE, "/saved/trace.pcap", "/saved/trace.cap", "/saved/trace.md5" },
        { ids::IDC_SAVE_AS, "/saved/TRACE.CAP", "/saved/TRACE.CAP", "/saved/TRACE.md5" },
        // Only the file name's '.' counts, not the folder's.
        { ids::IDC_SAVE_AS, "/v1.2/trace.old.txt", "/v1.2/trace.cap", "/v1.2/trace.md5" },
        { ids::IDC_SAVE_AS, "/saved/plain", "/saved/plain.cap", "/saved/plain.md5" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.chosen);
        prompter->filePrompts.clear();
        prompter->paths = { answerPath(f.dir + c.chosen) };
        run(c.command);
        ASSERT_EQ(prompter->filePrompts.size(), 1u);
        expectPrompt(prompter->filePrompts[0], FilePrompt::Mode::Save,
            "Save Packet Capture File As", "untitled.cap", "cap", { "Packet Capture Files (*.cap) (*.cap)" },
            true);
        EXPECT_EQ(readFile(f.dir + c.written), capture);
        EXPECT_EQ(readFile(f.dir + c.signature), expectedSignature);
    }
    EXPECT_TRUE(prompter->messages.empty());
    EXPECT_EQ(prompter->beeps, 0);

    // A replaced older file of the changed name is replaced without a question.
    writeFile(f.dir + "/saved/trace.cap", Bytes(100000, 0x55));
    prompter->paths = { answerPath(f.dir + "/saved/trace.txt") };
    run(ids::ID_SAVE_AS_FILE);
    EXPECT_EQ(readFile(f.dir + "/saved/trace.cap"), capture);
    EXPECT_TRUE(prompter->questions.empty());

    // Cancel writes nothing.
    const auto before = namesIn(f.dir + "/saved");
    // No path is scripted for this call, which the prompter plays as a cancelled dialog.
    run(ids::IDC_SAVE_AS);
    EXPECT_EQ(namesIn(f.dir + "/saved"), before);
}

TEST_F(FileCommands, SaveAsAfterClearTellsTheFailedCopyAndSignsNothing)
{
    run(ids::ID_CLEAR_FILE);
    prompter->paths = { answerPath(f.dir + "/after-clear.cap") };
    run(ids::IDC_SAVE_AS);
    // The failed copy is told; no signature is attempted for it.
    ASSERT_EQ(prompter->messages.size(), 1u);
    EXPECT_TRUE(prompter->messages[0].text.startsWith(
        "Could not copy \"" + answerPath(f.paths.workingCapturePath)));
    EXPECT_TRUE(prompter->messages[0].text.endsWith(msg::kFileNotFound));
    EXPECT_EQ(prompter->messages[0].icon, PromptIcon::Error);
    EXPECT_EQ(prompter->beeps, 1);
    EXPECT_FALSE(exists(f.dir + "/after-clear.cap"));
    EXPECT_FALSE(exists(f.dir + "/after-clear.md5"));
}

TEST_F(FileCommands, LoadReplacesTheWorkingFileAndRebuildsTheList)
{
    const auto shown = allCells();
    prompter->paths = { answerPath(f.dir + "/kept.cap") };
    run(ids::IDC_SAVE_AS);
    run(ids::ID_CLEAR_FILE);
    ASSERT_TRUE(showsOnlyHintRow());
    std::filesystem::rename(f.dir + "/kept.cap", f.dir + "/KEPT.CAP");

    prompter->filePrompts.clear();
    prompter->paths = { answerPath(f.dir + "/KEPT.CAP") };
    prompter->answers = { true };
    run(ids::ID_LOAD_FILE);
    ASSERT_EQ(prompter->filePrompts.size(), 1u);
    expectPrompt(prompter->filePrompts[0], FilePrompt::Mode::Open,
        "Load Previously Saved Packet Capture File", "*.cap", "",
        { "All Capture Files (*.cap *.pcap *.pcapng) (*.cap *.pcap *.pcapng)",
            "Packet Capture Files (*.cap) (*.cap)",
            "Packet Capture Files (*.pcap *.pcapng) (*.pcap *.pcapng)" },
        false);
    ASSERT_EQ(prompter->questions, std::vector<QString> { msg::kLoadQuestion });
    EXPECT_EQ(prompter->yesDefaults, std::vector<bool> { true });
    EXPECT_EQ(readFile(f.paths.workingCapturePath), capture);
    EXPECT_EQ(allCells(), shown);
    EXPECT_EQ(column(0), (std::vector<QString> { "1", "2", "3" }));
    EXPECT_EQ(counter(), "3 packets");
    EXPECT_TRUE(prompter->messages.empty());
}

TEST_F(FileCommands, LoadRefusesOtherExtensionsAndNoChangesNothing)
{
    // A single ARP packet, so a load that went through by mistake would change the file, the row
    // count and the protocol column.
    const Bytes other = buildSavefile({ threePackets()[1] });
    writeFile(f.dir + "/other.txt", other);
    writeFile(f.dir + "/other.cap", other);
    const auto shown = allCells();
    run(ids::ID_AUTOSIZE);
    const QString counterBefore = counter();

    prompter->paths = { answerPath(f.dir + "/other.txt") };
    prompter->answers = { true };
    // The content is a valid capture, so the refusal rests on the name alone. It comes before the
    // question about replacing the working file, which is why no question has been recorded.
    run(ids::IDC_LOAD);
    ASSERT_EQ(prompter->messages.size(), 1u);
    EXPECT_EQ(prompter->messages[0].text, msg::kLoadNeedsCapExtension);
    EXPECT_TRUE(prompter->questions.empty());

    prompter->answers = { false };
    prompter->paths = { answerPath(f.dir + "/other.cap") };
    run(ids::IDC_LOAD);
    EXPECT_EQ(prompter->questions.size(), 1u);
    EXPECT_EQ(readFile(f.paths.workingCapturePath), capture);
    EXPECT_EQ(allCells(), shown);
    EXPECT_EQ(counter(), counterBefore);

    // Yes: one packet now; the file is what was chosen.
    prompter->answers = { true };
    prompter->paths = { answerPath(f.dir + "/other.cap") };
    run(ids::IDC_LOAD);
    EXPECT_EQ(readFile(f.paths.workingCapturePath), other);
    EXPECT_EQ(column(4), std::vector<QString> { "ARP" });
    // The counter text has one fixed form, so a single packet also reads "packets".
    EXPECT_EQ(counter(), "1 packets");
}

// Captures as Linux names them: a classic file named .pcap and a pcapng file
// named .PCAPNG load like a .cap; Save As still writes .cap.
TEST_F(FileCommands, LoadTakesPcapAndPcapngFiles)
{
    const std::vector<TestPacket> packets = threePackets();
    const std::vector<QString> protocols = column(4);
    writeFile(f.dir + "/two.pcap", buildSavefile({ packets[0], packets[1] }));
    // Holds the packet that was stored cut, so the pcapng path is tried with a stored length that
    // differs from the wire length.
    writeFile(f.dir + "/one.PCAPNG", buildPcapng({ packets[2] }));
    const struct
    {
        const char *name;
        std::vector<QString> protocols;
    } cases[] = { { "/two.pcap", { protocols[0], protocols[1] } }, { "/one.PCAPNG", { protocols[2] } } };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        prompter->paths = { answerPath(f.dir + c.name) };
        prompter->answers = { true };
        run(ids::IDC_LOAD);
        // The load copies the chosen file byte for byte. After the second case the working file is
        // therefore itself pcapng, under the same working name as before.
        EXPECT_EQ(readFile(f.paths.workingCapturePath), readFile(f.dir + c.name));
        EXPECT_EQ(column(4), c.protocols);
    }
    EXPECT_TRUE(prompter->messages.empty());
    prompter->paths = { answerPath(f.dir + "/again.pcapng") };
    run(ids::IDC_SAVE_AS);
    EXPECT_TRUE(exists(f.dir + "/again.cap"));
    EXPECT_FALSE(exists(f.dir + "/again.pcapng"));
}

// After a sort and a filter: exactly the rows' packets, in file order, as
// stored, with their signature; the source is the list, not the whole file.
TEST_F(FileCommands, SaveDisplayedWritesTheShownPacketsInFileOrder)
{
    const std::vector<TestPacket> packets = threePackets();
    // The list shows packet 3 above packet 1. The file expected below holds 1 before 3, so display
    // order decides which packets are written but not their sequence.
    model().setRowOrder({ 2, 0 });
    prompter->paths = { answerPath(f.dir + "/shown.pcap") };
    run(ids::ID_SAVE_DISPLAYED);
    ASSERT_EQ(prompter->filePrompts.size(), 1u);
    expectPrompt(prompter->filePrompts[0], FilePrompt::Mode::Save, "Save Displayed Packets As", "untitled.cap", "cap",
        { "Packet Capture Files (*.cap) (*.cap)" }, true);
    const Bytes expected = buildSavefile({ packets[0], packets[2] });
    EXPECT_EQ(readFile(f.dir + "/shown.cap"), expected);
    const std::string signature = hexMd5(expected);
    EXPECT_EQ(readFile(f.dir + "/shown.md5"), Bytes(signature.begin(), signature.end()));
    EXPECT_TRUE(prompter->messages.empty());
    // The list and the working file are as they were.
    EXPECT_EQ(column(0), (std::vector<QString> { "3", "1" }));
    EXPECT_EQ(readFile(f.paths.workingCapturePath), capture);

    // Refused while capturing, as Save As is.
    dlg->holdCaptureMarkerForTests(true);
    prompter->paths = { answerPath(f.dir + "/during.cap") };
    run(ids::ID_SAVE_DISPLAYED);
    // Released before the assertions, so an early return from one of them cannot leave the marker
    // held.
    dlg->holdCaptureMarkerForTests(false);
    ASSERT_EQ(prompter->messages.size(), 1u);
    EXPECT_EQ(prompter->messages[0].text.toStdString(), msg::kChangeDisplayWhileCapturing);
    EXPECT_FALSE(exists(f.dir + "/during.cap"));
}

TEST_F(FileCommands, LoadOfAFileTheCaptureLibraryRefusesKeepsTheFileAndTheList)
{
    const auto shown = allCells();
    const QString counterBefore = counter();
    // One hundred letters A do not begin with a number that marks a capture file, so the library
    // refuses to open it. The user has already said Yes by then, so the file has to be tested
    // before the working file is replaced.
    writeFile(f.dir + "/junk.cap", Bytes(100, 0x41));
    prompter->paths = { answerPath(f.dir + "/junk.cap") };
    prompter->answers = { true };
    run(ids::IDC_LOAD);
    ASSERT_EQ(prompter->messages.size(), 1u);
    EXPECT_TRUE(prompter->messages[0].text.startsWith("Cannot load this file: "));
    // The library's reason must follow the fixed beginning. Only its presence is checked, since
    // its wording belongs to the library.
    EXPECT_GT(prompter->messages[0].text.size(), QString("Cannot load this file: ").size());
    EXPECT_EQ(readFile(f.paths.workingCapturePath), capture);
    EXPECT_EQ(allCells(), shown);
    EXPECT_EQ(counter(), counterBefore);
}

TEST_F(FileCommands, LoadOfADamagedOrResignedFileTellsAfterShowingWhatItRead)
{
    Bytes cut = capture;
    // The last packet stores 20 bytes, so 15 of them remain while its record header still promises
    // 20. Packets 1 and 2 are whole and are read; the third ends the reading with an error.
    cut.resize(cut.size() - 5); // inside the last packet
    writeFile(f.dir + "/cut.cap", cut);
    // Has the length of a signature but does not match the digest of the cut file, so the mismatch
    // message is due as well as the one about damage.
    writeFile(f.dir + "/cut.md5", Bytes(32, '0'));
    prompter->paths = { answerPath(f.dir + "/cut.cap") };
    prompter->answers = { true };
    run(ids::IDC_LOAD);
    EXPECT_EQ(column(0), (std::vector<QString> { "1", "2" }));
    EXPECT_EQ(counter(), "2 packets");
    // The order is part of the check: first how much could be read, then the signature. Neither
    // stops the load, unlike a file that the library cannot open at all.
    ASSERT_EQ(prompter->messages.size(), 2u);
    EXPECT_EQ(prompter->messages[0].text,
        "Only the first 2 packets of this file could be read; the rest is damaged.");
    EXPECT_EQ(prompter->messages[1].text,
        "The signature file does not match this capture file. The file may have been changed or "
        "damaged since it was saved.");
}

TEST_F(FileCommands, RefreshShowsEveryPacketAgainAndKeepsTheCounter)
{
    const auto first = allCells();
    ASSERT_EQ(first.size(), 3u);
    static_cast<QLineEdit *>(dlg->control(ids::IDC_PACKET_COUNTER))->setText("17 packets");
    model().setRowOrder({ 1 }); // what the post-capture filter leaves
    run(ids::ID_REFRESH);
    EXPECT_EQ(allCells(), first);
    run(ids::ID_REFRESH);
    EXPECT_EQ(allCells(), first);
    EXPECT_EQ(counter(), "17 packets");

    // Right after Clear there is no file: no packet rows, but the hint row
    // stays, the row the list's menu opens on.
    run(ids::ID_CLEAR_FILE);
    run(ids::ID_REFRESH);
    EXPECT_TRUE(model().isHintRowShown());
    EXPECT_EQ(model().rowCount(), 1);
    EXPECT_TRUE(prompter->messages.empty());
}

TEST_F(FileCommands, ExportWritesThePacketThatTheRowsNumberNames)
{
    const auto packets = threePackets();
    // Rows sorted newest first: row 0 shows "No." 3, the cut packet.
    model().setRowOrder({ 2, 1, 0 });
    // Row 0 must export packet index 2 and row 2 packet index 0. An export that took the row as
    // the position in the file would write the wrong packet in both cases.
    const struct
    {
        int row;
        std::size_t packet;
    } cases[] = { { 0, 2 }, { 2, 0 } };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.row);
        dlg->eventList()->selectRow(c.row);
        ASSERT_EQ(model().cellString(c.row, 0), QString::number(c.packet + 1));
        prompter->filePrompts.clear();
        const std::string chosen = f.dir + "/one" + std::to_string(c.row); // no extension
        prompter->paths = { answerPath(chosen) };
        run(ids::ID_EXPORT_PACKET);
        ASSERT_EQ(prompter->filePrompts.size(), 1u);
        expectPrompt(prompter->filePrompts[0], FilePrompt::Mode::Save, "Save Single Packet As...",
            "packet.cap", "cap", { "Packet Capture Files (*.cap)" }, true);

        const TestPacket &p = packets[c.packet];
        // A wire length of 0 in the test data means stored whole, so the stored size is used. For
        // the cut packet this gives 90 against 20 stored bytes.
        const std::uint32_t wire = p.wireLength ? p.wireLength : std::uint32_t(p.bytes.size());
        // The first 24 bytes are the file header of the working capture, which the exported file
        // must carry over unchanged.
        Bytes expected(capture.begin(), capture.begin() + 24);
        // The 16-byte record header: seconds, microseconds, stored length and wire length, each as
        // four bytes with the lowest first. The fraction 999999 is 0xF423F and so becomes 3F 42 0F
        // 00.
        for (std::uint32_t v : { p.seconds, p.fraction, std::uint32_t(p.bytes.size()), wire })
            for (int shift = 0; shift < 32; shift += 8)
                expected.push_back(std::uint8_t(v >> shift));
        expected.insert(expected.end(), p.bytes.begin(), p.bytes.end());
        const Bytes written = readFile(chosen + ".cap");
        EXPECT_EQ(written, expected);
        const std::string signature = hexMd5(expected);
        EXPECT_EQ(readFile(chosen + ".md5"), Bytes(signature.begin(), signature.end()));

        char error[PCAP_ERRBUF_SIZE] = {};
        // The bytes are already compared; reading them back through libpcap shows that other
        // programs built on it accept the file too.
        pcap_t *in = pcap_open_offline((chosen + ".cap").c_str(), error);
        ASSERT_NE(in, nullptr) << error;
        EXPECT_EQ(pcap_datalink(in), DLT_EN10MB);
        pcap_pkthdr *header = nullptr;
        const u_char *data = nullptr;
        ASSERT_EQ(pcap_next_ex(in, &header, &data), 1);
        EXPECT_EQ(std::uint32_t(header->ts.tv_sec), p.seconds);
        EXPECT_EQ(std::uint32_t(header->ts.tv_usec), p.fraction);
        EXPECT_EQ(header->len, wire);
        // The data pointer belongs to libpcap and holds only until the next read, so the bytes are
        // copied and compared before the call below.
        EXPECT_EQ(Bytes(data, data + header->caplen), p.bytes);
        // For a saved file this code means that the end was reached without an error, so the file
        // holds exactly one packet.
        EXPECT_EQ(pcap_next_ex(in, &header, &data), PCAP_ERROR_BREAK);
        pcap_close(in);
    }
    EXPECT_TRUE(prompter->messages.empty());
}

TEST_F(FileCommands, ExportWithoutAPacketToWrite)
{
    // No selection: nothing at all.
    dlg->eventList()->clearSelection();
    run(ids::ID_EXPORT_PACKET);
    EXPECT_TRUE(prompter->filePrompts.empty());
    EXPECT_TRUE(prompter->messages.empty());

    // Cancel at the dialog writes nothing.
    dlg->eventList()->selectRow(0);
    const auto before = namesIn(f.dir);
    // A row is selected but no path is scripted, so the dialog opens once and counts as cancelled.
    run(ids::ID_EXPORT_PACKET);
    EXPECT_EQ(prompter->filePrompts.size(), 1u);
    EXPECT_EQ(namesIn(f.dir), before);

    // The hint row after Clear: no working file to read.
    run(ids::ID_CLEAR_FILE);
    // The hint row can be selected like any other, so a selection alone does not prove that there
    // is a packet behind it.
    dlg->eventList()->selectRow(0);
    ASSERT_EQ(dlg->selectedRow(), 0);
    run(ids::ID_EXPORT_PACKET);
    ASSERT_EQ(prompter->messages.size(), 1u);
    EXPECT_EQ(prompter->messages[0].text, msg::kCannotOpenWorkingFile);
    EXPECT_EQ(prompter->beeps, 1);
    // Still the one dialog from the cancelled export: the working file is opened before a name is
    // asked for.
    EXPECT_EQ(prompter->filePrompts.size(), 1u);
}

TEST_F(FileCommands, CopyCommandsPlaceTabTerminatedLines)
{
    QClipboard *clipboard = QApplication::clipboard();
    // A marker text, so that a copy without a selection can be told from one that empties the
    // clipboard.
    clipboard->setText("before");

    dlg->eventList()->clearSelection();
    run(ids::ID_COPY_ROW);
    EXPECT_EQ(clipboard->text(), "before");

    model().setRowOrder({ 2, 1, 0 });
    dlg->eventList()->selectRow(1);
    run(ids::ID_COPY_ROW);
    QString line;
    // Each cell is followed by a tab, the last one too, so the line ends in a tab and then CR LF.
    // Programs that take in this text see that closing tab.
    for (int c = 0; c < 6; ++c)
        line += model().cellString(1, c) + "\t";
    line += "\r\n";
    EXPECT_TRUE(line.startsWith("2\t"));
    EXPECT_EQ(clipboard->text(), line);

    run(ids::ID_COPY_ALL);
    QString all
        = "No.\tTimestamp (bytes in packet)\tSource IPv4/IPv6 (or mac)\tDest IPv4/IPv6 (or mac)\t"
          "Protocol\tComments\t\r\n";
    for (int row = 0; row < 3; ++row) {
        for (int c = 0; c < 6; ++c)
            all += model().cellString(row, c) + "\t";
        all += "\r\n";
    }
    EXPECT_EQ(clipboard->text(), all);
    // One line end for the header and one for each of the three rows.
    EXPECT_EQ(clipboard->text().count("\t\r\n"), 4);

    // Only the hint row: the header line and the hint row's line.
    run(ids::ID_CLEAR_FILE);
    run(ids::ID_COPY_ALL);
    // The hint row has six tabs like the other lines: one after its empty number cell, one after
    // the hint and four for the empty cells that follow.
    EXPECT_EQ(clipboard->text(),
        "No.\tTimestamp (bytes in packet)\tSource IPv4/IPv6 (or mac)\tDest IPv4/IPv6 (or mac)\t"
        "Protocol\tComments\t\r\n"
        "\tRight click here for more options\t\t\t\t\t\r\n");
    EXPECT_TRUE(prompter->messages.empty());
}

TEST_F(FileCommands, ReportShowsTheListAsShownAndOpensIt)
{
    model().setRowOrder({ 2, 0 });
    run(ids::ID_VIEW_REPORT);
    const std::string page = textOf(readFile(f.paths.reportPath));
    EXPECT_EQ(page,
        files::reportHeadText() + files::reportTableOpeningText() + files::reportBodyText(model(), f.paths.report()));
    EXPECT_EQ(page.rfind("<!DOCTYPE HTML PUBLIC", 0), 0u);
    // The registered sign is the single byte AE, as in Latin-1. Written as UTF-8 it would take two
    // bytes and this search would fail.
    EXPECT_NE(page.find("<title>Velkor\xAE LE Report</title>\r\n"), std::string::npos);
    EXPECT_NE(page.find("\t\t<B>No.</B></span></td>\r\n"), std::string::npos);
    // The tabs and the closing tags around the digit keep the search to the number cells, since a
    // bare 3 or 1 also occurs in addresses and times.
    const auto third = page.find("\t\t3</span></td>"), first = page.find("\t\t1</span></td>");
    ASSERT_NE(third, std::string::npos);
    EXPECT_LT(third, first);
    EXPECT_EQ(page.find("\t\t2</span></td>"), std::string::npos); // filtered out
    EXPECT_TRUE(page.ends_with("</table>\r\n</span></body></html>"));

    // No browser set: the desktop's handler for the page.
    EXPECT_EQ(opener->opened, std::vector<QString> { answerPath(f.paths.reportPath) });
    EXPECT_TRUE(opener->started.empty());
    EXPECT_TRUE(prompter->messages.empty());

    // A browser set: that program, the page as its only argument, the program's folder.
    settings::store().setValue("LauncherSetup/httpExePath", "/opt/some browser/run");
    opener->opened.clear();
    run(ids::ID_VIEW_REPORT);
    ASSERT_EQ(opener->started.size(), 1u);
    EXPECT_FALSE(opener->started[0].useDesktopHandler);
    EXPECT_EQ(opener->started[0].program, "/opt/some browser/run");
    EXPECT_EQ(opener->started[0].arguments, QStringList { answerPath(f.paths.reportPath) });
    // The working folder is this application's own program directory from the paths, not the
    // folder of the browser.
    EXPECT_EQ(
        opener->workingFolders, std::vector<QString> { answerPath(f.paths.programDirectory) });
    EXPECT_TRUE(opener->opened.empty());
    EXPECT_EQ(textOf(readFile(f.paths.reportPath)), page);

    // Nothing starts: the one message.
    opener->succeed = false;
    run(ids::ID_VIEW_REPORT);
    ASSERT_EQ(prompter->messages.size(), 1u);
    EXPECT_EQ(prompter->messages[0].text, msg::kBrowserLaunchFailed);
}

TEST_F(FileCommands, ReportThatCannotBeWrittenOpensNothing)
{
    // The old dialog is destroyed before the new one is built, so two dialogs are not open on the
    // same working files.
    dlg.reset();
    files::WorkingPaths paths = f.paths;
    // The folder in this path does not exist, so the report file cannot be created there.
    paths.reportPath = f.dir + "/missing/pkttmp.html";
    dlg = std::make_unique<CTidewellDlg>(paths, capture::InterfaceTable {});
    prompter->messages.clear();
    run(ids::ID_VIEW_REPORT);
    // The failure is silent: no message, and the browser or desktop handler is not called for a
    // page that is not there.
    EXPECT_TRUE(prompter->messages.empty());
    EXPECT_TRUE(opener->opened.empty());
    EXPECT_FALSE(exists(paths.reportPath));
}

TEST_F(FileCommands, ExternalAnalyzerOpensTheWorkingFileOrSaysWhyNot)
{
    run(ids::ID_EXTERNAL_ANALYZER);
    EXPECT_EQ(opener->opened, std::vector<QString> { answerPath(f.paths.workingCapturePath) });
    EXPECT_TRUE(prompter->messages.empty());

    // The desktop could start nothing.
    opener->succeed = false;
    run(ids::ID_EXTERNAL_ANALYZER);
    ASSERT_EQ(prompter->messages.size(), 1u);
    EXPECT_EQ(prompter->messages[0].text, msg::kExternalAnalyzerFailed);

    // After Clear there is nothing to hand over.
    opener->succeed = true;
    // The failed launch above was recorded as well, so the list is emptied before checking that
    // nothing more is handed over.
    opener->opened.clear();
    run(ids::ID_CLEAR_FILE);
    run(ids::ID_EXTERNAL_ANALYZER);
    EXPECT_TRUE(opener->opened.empty());
    ASSERT_EQ(prompter->messages.size(), 2u);
    EXPECT_EQ(prompter->messages[1].text, msg::kExternalAnalyzerFailed);
}

TEST_F(FileCommands, CommandsAreRefusedWhileAJobRunsAndTouchNothing)
{
    const auto shown = allCells();
    const auto before = namesIn(f.dir);
    // Read by the job on its worker thread and written by the test, hence atomic. The job keeps a
    // reference to it, so the test has to wait for the job before this variable goes out of scope.
    std::atomic<bool> release { false };
    ASSERT_TRUE(dlg->jobs().start({ QStringLiteral("Holding"),
        [&release](capture::JobProgress &) {
            while (!release)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        },
        {}, {}, {} }));
    // Gives the copy, export and packet commands a row to work on, so that they are refused
    // because of the job and not for want of a selection.
    dlg->eventList()->selectRow(1);
    prompter->paths = { answerPath(f.dir + "/x.cap") };
    prompter->answers = { true };
    for (int command : std::initializer_list<int> { ids::ID_CLEAR_FILE, ids::IDC_CLEAR, ids::ID_SAVE_AS_FILE, ids::IDC_SAVE_AS,
             ids::ID_LOAD_FILE, ids::IDC_LOAD, ids::ID_REFRESH, ids::ID_EXPORT_PACKET,
             ids::ID_VIEW_REPORT, ids::ID_EXTERNAL_ANALYZER, ids::ID_COPY_ROW, ids::ID_COPY_ALL,
             ids::ID_VIEW_PACKET, ids::ID_FIND_IN_PACKET, ids::ID_FIND_NEXT_IN_PACKET }) {
        prompter->messages.clear();
        // Not run, which would wait for the held job and so block before release is set.
        dlg->onCommand(command);
        ASSERT_EQ(prompter->messages.size(), 1u) << command;
        EXPECT_EQ(prompter->messages[0].text, QString::fromUtf8(JobRunner::kBusyRefusal)) << command;
    }
    release = true;
    dlg->jobs().waitUntilIdle();
    // Checked after the job has ended, so a command that had been put off instead of refused would
    // show up here too.
    EXPECT_TRUE(prompter->filePrompts.empty());
    EXPECT_TRUE(prompter->questions.empty());
    EXPECT_TRUE(opener->opened.empty());
    EXPECT_EQ(readFile(f.paths.workingCapturePath), capture);
    EXPECT_EQ(allCells(), shown);
    EXPECT_EQ(namesIn(f.dir), before);
}

TEST_F(FileCommands, CancelledLoadAndSaveAsLeaveExactlyThePreviousState)
{
    // A few thousand packets: the cancel may reach the work mid-copy or after it.
    std::vector<TestPacket> many;
    // Cycles through the three packets, 1000 of each, for a file of 152024 bytes: 24, plus 3000
    // times 16, plus 1000 times 104.
    for (int i = 0; i < 3000; ++i)
        many.push_back(threePackets()[std::size_t(i % 3)]);
    const Bytes other = buildSavefile(many);
    writeFile(f.dir + "/other.cap", other);
    const auto shown = allCells();
    const QString counterBefore = counter();
    const auto before = namesIn(f.dir);

    // Where the cancel meets the work depends on timing, so the sequence is repeated; the outcome
    // has to be the same each time.
    for (int attempt = 0; attempt < 3; ++attempt) {
        prompter->paths = { answerPath(f.dir + "/other.cap") };
        prompter->answers = { true };
        dlg->onCommand(ids::IDC_LOAD);
        // Makes sure that there is a job to cancel. If the load had been refused, the checks below
        // would pass without having tested anything.
        ASSERT_TRUE(dlg->jobs().isBusy());
        dlg->jobs().cancel();
        dlg->jobs().waitUntilIdle();
        // This holds even if the copying was already done when the cancel came: the result is then
        // dropped and not put in place.
        EXPECT_EQ(readFile(f.paths.workingCapturePath), capture);
        EXPECT_EQ(allCells(), shown);
        EXPECT_EQ(counter(), counterBefore);
        EXPECT_EQ(namesOnceCancelledWorkEnds(f.dir, before), before);

        // Over an older saved file with its signature: both stay as they were.
        writeFile(f.dir + "/saved.cap", other);
        writeFile(f.dir + "/saved.md5", Bytes(32, 'a'));
        prompter->paths = { answerPath(f.dir + "/saved.cap") };
        dlg->onCommand(ids::IDC_SAVE_AS);
        dlg->jobs().cancel();
        dlg->jobs().waitUntilIdle();
        EXPECT_EQ(readFile(f.dir + "/saved.cap"), other);
        EXPECT_EQ(readFile(f.dir + "/saved.md5"), Bytes(32, 'a'));
        // The older pair is expected beside the earlier names. The list is sorted again because
        // namesIn returns sorted names and the comparison goes by position.
        auto withSaved = before;
        withSaved.insert(withSaved.end(), { "saved.cap", "saved.md5" });
        std::sort(withSaved.begin(), withSaved.end());
        EXPECT_EQ(namesOnceCancelledWorkEnds(f.dir, withSaved), withSaved);
        // Brings the folder back to the names in before, which the save to a new name below and
        // the next round both compare with.
        std::filesystem::remove(f.dir + "/saved.cap");
        std::filesystem::remove(f.dir + "/saved.md5");
        // No older file exists under this name, so after the cancel neither the copy nor its
        // signature may be there.
        prompter->paths = { answerPath(f.dir + "/fresh.cap") };
        dlg->onCommand(ids::IDC_SAVE_AS);
        dlg->jobs().cancel();
        dlg->jobs().waitUntilIdle();
        EXPECT_EQ(namesOnceCancelledWorkEnds(f.dir, before), before);
    }
    // A cancel the user asked for is not reported as a failure, either for the load or for the two
    // saves.
    EXPECT_TRUE(prompter->messages.empty());
}

TEST(FileDialogLabels, ShowThePartsLabelsExactly)
{
    for (const files::FileDialogSetup *setup :
        { &files::saveAsDialog(), &files::loadDialog(), &files::exportPacketDialog() }) {
        QFileDialog dialog;
        // Qt's own dialog is used because only it has child widgets to search; a native one would
        // have no type box to find. The dialog is not shown, since the box is filled without that.
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        // Drops the last bracketed pattern from each entry, so "All Files (*)" is shown as "All
        // Files". A label that has a pattern in its own text keeps that one.
        dialog.setOption(QFileDialog::HideNameFilterDetails);
        dialog.setNameFilters(files::qtNameFilters(*setup));
        // This is the object name inside Qt's dialog, not one set here. If Qt renamed the widget,
        // the assertion below would stop the test before the null pointer is used.
        auto *types = dialog.findChild<QComboBox *>(QStringLiteral("fileTypeCombo"));
        ASSERT_NE(types, nullptr);
        QStringList shown;
        for (int i = 0; i < types->count(); ++i)
            shown << types->itemText(i);
        QStringList labels;
        for (const files::FileDialogFilter &filter : setup->filters)
            labels << QString::fromStdString(filter.label);
        // Compares texts and order together, so a filter that Qt dropped or shortened too far
        // fails here.
        EXPECT_EQ(shown, labels);
        EXPECT_EQ(labels.back(), "All Files");
    }
}

// Load's real dialog over a folder of captures of every kind: it opens on
// the type that shows them all (whatever the case of their names), and the
// other choices narrow it as their labels say.
TEST(FileDialogLabels, LoadOpensShowingEveryCaptureFile)
{
    const TempDir dir;
    for (const char *name : { "a.pcap", "b.pcapng", "c.cap", "D.CAP", "notes.txt" })
        writeFile(dir + "/" + name, Bytes { 1 });
    FilePrompt prompt = filePromptFor(files::loadDialog());
    prompt.directory = QString::fromStdString(dir.path());
    std::map<QString, QStringList> shownPerType;
    QString openedOn;
    QTimer::singleShot(0, [&] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        auto *files = dialog->findChild<QFileSystemModel *>();
        ASSERT_NE(files, nullptr);
        openedOn = dialog->selectedNameFilter();
        const QModelIndex folder = files->index(prompt.directory);
        for (const QString &type : prompt.nameFilters) {
            dialog->selectNameFilter(type);
            // The model lists the folder on a thread of its own: wait until it settles.
            QStringList shown;
            pumpUntil(
                [&] {
                    QStringList now;
                    for (int row = 0; row < files->rowCount(folder); ++row)
                        now << files->index(row, 0, folder).data().toString();
                    now.sort();
                    const bool settled = !now.isEmpty() && now == shown;
                    shown = now;
                    return settled;
                },
                2000);
            shownPerType[type] = shown;
        }
        dialog->reject();
    });
    EXPECT_EQ(WidgetPrompter().filePath(nullptr, prompt), QString());
    ASSERT_EQ(prompt.nameFilters.size(), 4);
    // The dialog names the type by its label, as the list shows it.
    EXPECT_EQ(openedOn.toStdString(), msg::kAllCaptureFilesFilter);
    EXPECT_EQ(shownPerType[prompt.nameFilters[0]],
        (QStringList { "D.CAP", "a.pcap", "b.pcapng", "c.cap" }));
    EXPECT_EQ(shownPerType[prompt.nameFilters[1]], (QStringList { "D.CAP", "c.cap" }));
    EXPECT_EQ(shownPerType[prompt.nameFilters[2]], (QStringList { "a.pcap", "b.pcapng" }));
    EXPECT_EQ(shownPerType[prompt.nameFilters[3]],
        (QStringList { "D.CAP", "a.pcap", "b.pcapng", "c.cap", "notes.txt" }));
}
