#include "files/capture_file_commands.h"
#include "files/file_dialogs.h"
#include "files/path_names.h"
#include "files_test_support.h"
#include "support/pcap_builder.h"

#include <QCryptographicHash>

#include <filesystem>

using filestest::textOf;
using testsupport::Bytes;

namespace {
// Gathers the notices in order so that a test can compare the whole list at once; an extra or
// missing notice then fails as surely as a wrong text.
std::vector<std::string> texts(const files::Outcome &outcome)
{
    std::vector<std::string> all;
    for (const files::Notice &notice : outcome.notices)
        all.push_back(notice.text);
    return all;
}

// The expected signature text: 32 lower-case hex digits, as toHex writes them. The view only
// borrows the bytes, which must outlive the call.
std::string md5Of(const Bytes &bytes)
{
    return QCryptographicHash::hash(QByteArrayView(bytes.data(), qsizetype(bytes.size())),
                                    QCryptographicHash::Md5)
            .toHex()
            .toStdString();
}

// The two packets differ in length and in fill byte, so a dropped, swapped or shortened packet
// shows in a byte-for-byte comparison.
Bytes smallCapture()
{
    return testsupport::buildSavefile({ { Bytes(64, 0x11) }, { Bytes(90, 0x22) } });
}
} // namespace

TEST(CaptureFileNames, SaveAsForcesTheCapExtensionInTheFileNameOnly)
{
    // The name is cut at its first dot, not its last: "trace.old.txt" gives "trace.cap", not
    // "trace.old.cap". A name already ending in the extension, in either case, stays as typed, so
    // "TRACE.CAP" keeps its capitals. Dots in folder names don't count: "/d.v2/trace" only gains
    // ".cap".
    const struct
    {
        const char *chosen;
        const char *target;
    } cases[] = {
        { "/d/trace", "/d/trace.cap" },
        { "/d/trace.pcap", "/d/trace.cap" },
        { "/d/trace.old.txt", "/d/trace.cap" },
        { "/d/trace.cap", "/d/trace.cap" },
        { "/d/TRACE.CAP", "/d/TRACE.CAP" },
        { "/d/trace.cap.bak", "/d/trace.cap" },
        { "/d.v2/trace", "/d.v2/trace.cap" },
        { "/d.v2/sub/trace.txt", "/d.v2/sub/trace.cap" },
    };
    for (const auto &c : cases)
        EXPECT_EQ(files::saveAsTargetPath(c.chosen), c.target) << c.chosen;
}

TEST(CaptureFileNames, ExportAddsCapOnlyWithoutAnExtension)
{
    // Unlike Save As, export respects an extension the user typed, here ".pkt". The dot in "/d.x"
    // belongs to the folder, so "one" still counts as having none.
    EXPECT_EQ(files::exportTargetPath("/d/one"), "/d/one.cap");
    EXPECT_EQ(files::exportTargetPath("/d/one.pkt"), "/d/one.pkt");
    EXPECT_EQ(files::exportTargetPath("/d.x/one"), "/d.x/one.cap");
}

TEST(CaptureFileNames, LoadAcceptsCapPcapAndPcapngInAnyCaseOnly)
{
    for (const char *accepted :
         { "/d/trace.cap", "/d/TRACE.CAP", "/d/a.b.Cap", "/d/trace.pcap", "/d/T.PCAP", "/d/trace.pcapng", "/d/t.PcapNG" })
        EXPECT_FALSE(files::loadExtensionRefusal(accepted).has_value()) << accepted;
    // Only the text after the file name's last dot counts, and it must match in full:
    // "trace.cap.gz" ends in "gz", "pcapng2" is one character too long, "x.cap" is a folder, and
    // "pcap" without a dot is a name.
    for (const char *refused : { "/d/trace", "/d/x.cap/trace", "/d/trace.cap.gz", "/d/trace.pcapng2", "/d/trace.ng",
                                 "/d/pcap" }) {
        const auto refusal = files::loadExtensionRefusal(refused);
        ASSERT_TRUE(refusal.has_value()) << refused;
        EXPECT_EQ(refusal->text, "File you choose must have a .cap file extension.");
    }
}

TEST(CaptureFileCommands, RefusalsWhileCapturing)
{
    using files::FileCommand;
    const struct
    {
        FileCommand command;
        const char *text;
    } cases[] = {
        { FileCommand::Clear, "Sorry, cannot clear display or database while capturing packets." },
        { FileCommand::SaveAs, "Sorry, cannot change display while capturing packets." },
        { FileCommand::Load, "Sorry, cannot change display while capturing packets." },
        { FileCommand::Refresh, "Sorry, cannot change display while capturing packets." },
        { FileCommand::ExportPacket, "Sorry, cannot access packet database while capturing packets." },
    };
    // Each command is asked twice, since the same call must give no refusal once capturing has
    // stopped. The assertion guards the dereference after it: reading an empty optional is
    // undefined.
    for (const auto &c : cases) {
        EXPECT_FALSE(files::refusalWhileCapturing(c.command, false).has_value());
        const auto refusal = files::refusalWhileCapturing(c.command, true);
        ASSERT_TRUE(refusal.has_value());
        EXPECT_EQ(refusal->text, c.text);
    }
}

TEST(CaptureFileCommands, QuestionsAndCounterTexts)
{
    // The question texts are compared by content; EXPECT_EQ on two C strings would compare their
    // addresses.
    EXPECT_STREQ(files::clearQuestion().text,
                 "Are you sure you want to clear the event list display and the current packet capture?");
    EXPECT_FALSE(files::clearQuestion().yesIsDefault);
    EXPECT_STREQ(files::loadQuestion().text,
                 "Loading this packet capture file will delete any packet data from the current "
                 "session. Proceed?");
    EXPECT_TRUE(files::loadQuestion().yesIsDefault);
    EXPECT_EQ(files::packetCounterText(0), "0 packets");
    // The label keeps its plural at one, and large counts get no digit grouping.
    EXPECT_EQ(files::packetCounterText(1), "1 packets");
    EXPECT_EQ(files::packetCounterText(1000000), "1000000 packets");
}

TEST(CaptureFileCommands, DialogsAsData)
{
    const files::FileDialogSetup &save = files::saveAsDialog();
    EXPECT_EQ(save.mode, files::FileDialogSetup::Mode::Save);
    EXPECT_EQ(save.title, "Save Packet Capture File As");
    EXPECT_EQ(save.initialName, "untitled.cap");
    EXPECT_EQ(save.defaultSuffix, "cap");
    EXPECT_TRUE(save.confirmOverwrite);
    EXPECT_EQ(files::qtNameFilters(save),
              (QStringList { "Packet Capture Files (*.cap) (*.cap)", "All Files (*)" }));

    const files::FileDialogSetup &load = files::loadDialog();
    EXPECT_EQ(load.mode, files::FileDialogSetup::Mode::Open);
    EXPECT_EQ(load.title, "Load Previously Saved Packet Capture File");
    EXPECT_EQ(load.initialName, "*.cap");
    EXPECT_EQ(load.defaultSuffix, "");
    EXPECT_TRUE(load.fileMustExist);
    EXPECT_EQ(files::qtNameFilters(load),
              (QStringList { "All Capture Files (*.cap *.pcap *.pcapng) (*.cap *.pcap *.pcapng)",
                             "Packet Capture Files (*.cap) (*.cap)",
                             "Packet Capture Files (*.pcap *.pcapng) (*.pcap *.pcapng)", "All Files (*)" }));
    // Save As keeps its two choices and forces ".cap".
    EXPECT_EQ(files::saveAsTargetPath("/d/trace.pcapng"), "/d/trace.cap");
    EXPECT_EQ(files::qtNameFilters(files::saveDisplayedDialog()), files::qtNameFilters(save));
    EXPECT_EQ(files::saveDisplayedDialog().title, "Save Displayed Packets As");

    const files::FileDialogSetup &exportDialog = files::exportPacketDialog();
    EXPECT_EQ(exportDialog.title, "Save Single Packet As...");
    EXPECT_EQ(exportDialog.initialName, "packet.cap");
    EXPECT_EQ(exportDialog.filters[0].label, "Packet Capture Files");
    EXPECT_EQ(files::qtNameFilters(exportDialog),
              (QStringList { "Packet Capture Files (*.cap)", "All Files (*)" }));
}

TEST(CaptureFileCommands, ClearDeletesTheWorkingFileAndIgnoresAMissingOne)
{
    const testsupport::TempDir dir;
    testsupport::writeFile(dir + "/pcapture.cap", smallCapture());
    files::deleteWorkingCapture(dir + "/pcapture.cap");
    EXPECT_FALSE(std::filesystem::exists(dir + "/pcapture.cap"));
    // The second call finds nothing to delete and must return quietly; an exception here would
    // fail the test.
    files::deleteWorkingCapture(dir + "/pcapture.cap");
}

TEST(CaptureFileCommands, SaveAsThenLoadRoundTrip)
{
    const testsupport::TempDir dir;
    const std::string working = dir + "/pcapture.cap";
    const Bytes capture = smallCapture();
    testsupport::writeFile(working, capture);

    // The test never creates the "saved" folder, so the command has to. The chosen ".pcap" becomes
    // ".cap", and the signature takes the same stem, "trace.md5".
    const files::Outcome saved = files::saveWorkingCaptureAs(working, dir + "/saved/trace.pcap");
    EXPECT_TRUE(saved.ok);
    EXPECT_TRUE(saved.notices.empty());
    EXPECT_EQ(testsupport::readFile(dir + "/saved/trace.cap"), capture);
    EXPECT_EQ(textOf(testsupport::readFile(dir + "/saved/trace.md5")), md5Of(capture));
    EXPECT_FALSE(std::filesystem::exists(dir + "/saved/trace.pcap"));

    // Without the working file gone, the comparison after the load could pass on the old bytes
    // even if nothing had been copied.
    files::deleteWorkingCapture(working);
    const files::Outcome loaded = files::loadSavedCapture(dir + "/saved/trace.cap", working);
    EXPECT_TRUE(loaded.ok);
    EXPECT_EQ(testsupport::readFile(working), capture);
}

// The working file is never written here, which is the state a clear leaves behind.
TEST(CaptureFileCommands, SaveAsAfterClearReportsTheCopyAndSignsNothing)
{
    const testsupport::TempDir dir;
    const std::string working = dir + "/pcapture.cap";
    const files::Outcome outcome = files::saveWorkingCaptureAs(working, dir + "/trace.cap");
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(texts(outcome),
              (std::vector<std::string> { "Could not copy \"" + working + "\" to \"" + dir
                                          + "/trace.cap\". The file could not be found." }));
    EXPECT_FALSE(std::filesystem::exists(dir + "/trace.md5"));

    // An older file of that name stays, unsigned: the copy failed.
    const Bytes older = smallCapture();
    testsupport::writeFile(dir + "/trace.cap", older);
    const files::Outcome again = files::saveWorkingCaptureAs(working, dir + "/trace.cap");
    EXPECT_EQ(again.notices.size(), 1u);
    // A signature beside this older file would vouch for a capture that was never saved, so both
    // the file and the missing signature are checked.
    EXPECT_EQ(testsupport::readFile(dir + "/trace.cap"), older);
    EXPECT_FALSE(std::filesystem::exists(dir + "/trace.md5"));
}

TEST(CaptureFileCommands, LoadOfAMissingFileKeepsTheWorkingFile)
{
    const testsupport::TempDir dir;
    const std::string working = dir + "/pcapture.cap";
    const Bytes capture = smallCapture();
    testsupport::writeFile(working, capture);
    // The name passes the extension rule, so it is the missing source that makes the load fail,
    // and that must happen without touching the working file.
    const files::Outcome outcome = files::loadSavedCapture(dir + "/gone.cap", working);
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.notices.size(), 1u);
    EXPECT_EQ(testsupport::readFile(working), capture);
}

TEST(CaptureFileCommands, SaveAsToAFullDiskLeavesNoSignature)
{
    const testsupport::TempDir dir;
    filestest::SmallTmpfs fs(dir + "/small");
    FILES_REQUIRE_TMPFS(fs);
    const std::string working = dir + "/pcapture.cap";
    // 200 packets of 1500 bytes make at least 300,000 bytes, meant to outgrow the small file
    // system so that the copy fails partway.
    std::vector<testsupport::TestPacket> packets(200, testsupport::TestPacket { Bytes(1500, 0x33) });
    testsupport::writeFile(working, testsupport::buildSavefile(packets));

    const files::Outcome outcome = files::saveWorkingCaptureAs(working, fs.path() + "/trace.cap");
    EXPECT_FALSE(outcome.ok);
    ASSERT_EQ(outcome.notices.size(), 1u);
    EXPECT_NE(outcome.notices[0].text.find("Disk is full."), std::string::npos);
    // An empty folder rules out a partly written "trace.cap" as well as a signature.
    EXPECT_TRUE(filestest::namesIn(fs.path()).empty());
}
