/*
 * Checks files::ShellCopyFile on real files: what it replaces or creates, and what it reports and
 * leaves behind when it can't. Each test lays out its own temporary folder, copies, and compares
 * the returned Outcome with what is then on disk. Listing the folder's names catches leftovers
 * that a look at the destination alone would miss. The disk-full and read-only cases need a small
 * tmpfs, which must be mounted before anything is written below its path.
 */
#include "files/shell_copy.h"
#include "files_test_support.h"
#include "support/pcap_builder.h"

#include <filesystem>

using filestest::namesIn;
using filestest::textOf;
using testsupport::Bytes;

namespace {
// A wrong count fails the test but doesn't end it. With no notice the empty string comes back, so
// the caller's text comparison fails too and nothing is read past the end.
std::string onlyNotice(const files::Outcome &outcome)
{
    EXPECT_EQ(outcome.notices.size(), 1u);
    return outcome.notices.empty() ? std::string() : outcome.notices[0].text;
}
} // namespace

TEST(ShellCopyFile, ReplacesALongerDestinationWithoutAsking)
{
    const testsupport::TempDir dir;
    testsupport::writeFile(dir + "/source", { 's', 'h', 'o', 'r', 't' });
    // 5000 bytes give way to 5: a copy that overwrote without truncating would leave 4995 of the
    // old ones behind "short".
    testsupport::writeFile(dir + "/dest", Bytes(5000, 'x'));
    const files::Outcome outcome = files::ShellCopyFile(dir + "/source", dir + "/dest");
    EXPECT_TRUE(outcome.ok);
    EXPECT_TRUE(outcome.notices.empty());
    EXPECT_EQ(textOf(testsupport::readFile(dir + "/dest")), "short");
    EXPECT_EQ(namesIn(dir), (std::vector<std::string> { "dest", "source" }));
}

TEST(ShellCopyFile, CreatesMissingFoldersAndUsesPathsLongerThan260)
{
    const testsupport::TempDir dir;
    std::string deep = dir;
    // Each round adds a slash and 50 letters, so the six folders add 306 characters and
    // "/copy.cap" another 9. None of these folders exists before the copy.
    for (int i = 0; i < 6; ++i)
        deep += "/" + std::string(50, char('a' + i));
    const std::string destination = deep + "/copy.cap";
    ASSERT_GT(destination.size(), 300u);
    // A cut at 260 characters would name another file in another folder.
    const Bytes bytes = testsupport::buildSavefile({ { Bytes(60, 0x42) } });
    testsupport::writeFile(dir + "/source.cap", bytes);

    const files::Outcome outcome = files::ShellCopyFile(dir + "/source.cap", destination);
    EXPECT_TRUE(outcome.ok);
    EXPECT_EQ(testsupport::readFile(destination), bytes);
    EXPECT_EQ(namesIn(deep), std::vector<std::string> { "copy.cap" });
}

TEST(ShellCopyFile, FailuresNameBothPathsAndTheCause)
{
    const testsupport::TempDir dir;
    std::filesystem::create_directory(dir + "/folder");
    testsupport::writeFile(dir + "/plain", { 1 });
    testsupport::writeFile(dir + "/dest", { 'o', 'l', 'd' });
    const struct
    {
        std::string source;
        std::string destination;
        std::string cause;
    } cases[] = {
        { dir + "/missing", dir + "/dest", "The file could not be found." },
        { dir + "/folder", dir + "/dest", "The file could not be accessed." },
        { dir + "/plain", dir + "/plain/below/x", "All or part of the path is invalid." },
        { dir + "/plain", dir + "/folder", "The file could not be accessed." },
    };
    // The cases share one folder, so no failure may disturb the files the next one uses; the
    // checks after the loop cover all four.
    for (const auto &c : cases) {
        const files::Outcome outcome = files::ShellCopyFile(c.source, c.destination);
        EXPECT_FALSE(outcome.ok);
        EXPECT_EQ(onlyNotice(outcome),
                  "Could not copy \"" + c.source + "\" to \"" + c.destination + "\". " + c.cause);
        ASSERT_FALSE(outcome.notices.empty());
        EXPECT_TRUE(outcome.notices[0].beep);
        EXPECT_EQ(outcome.notices[0].icon, files::NoticeIcon::Error);
    }
    EXPECT_EQ(textOf(testsupport::readFile(dir + "/dest")), "old");
    EXPECT_EQ(namesIn(dir), (std::vector<std::string> { "dest", "folder", "plain" }));
}

TEST(ShellCopyFile, FullDiskKeepsTheEarlierDestinationWhole)
{
    const testsupport::TempDir dir;
    filestest::SmallTmpfs fs(dir + "/small");
    FILES_REQUIRE_TMPFS(fs);
    // The source lies outside the tmpfs, so only the destination's file system can run out of
    // space.
    testsupport::writeFile(dir + "/big.cap", Bytes(200 * 1024, 0x5a));
    testsupport::writeFile(fs.path() + "/trace.cap", { 'o', 'l', 'd' });

    const files::Outcome outcome = files::ShellCopyFile(dir + "/big.cap", fs.path() + "/trace.cap");
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(onlyNotice(outcome), "Could not copy \"" + dir + "/big.cap\" to \"" + fs.path()
                      + "/trace.cap\". Disk is full.");
    EXPECT_EQ(textOf(testsupport::readFile(fs.path() + "/trace.cap")), "old");
    EXPECT_EQ(namesIn(fs.path()), std::vector<std::string> { "trace.cap" });
}

TEST(ShellCopyFile, ReadOnlyFolderIsAccessDenied)
{
    const testsupport::TempDir dir;
    filestest::SmallTmpfs fs(dir + "/small");
    FILES_REQUIRE_TMPFS(fs);
    testsupport::writeFile(dir + "/source.cap", { 1, 2, 3 });
    // A read-only mount refuses writes even to root, whom folder permissions would not stop.
    ASSERT_TRUE(fs.remountReadOnly());
    const files::Outcome outcome = files::ShellCopyFile(dir + "/source.cap", fs.path() + "/x.cap");
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(onlyNotice(outcome), "Could not copy \"" + dir + "/source.cap\" to \"" + fs.path()
                      + "/x.cap\". The file could not be accessed.");
}
