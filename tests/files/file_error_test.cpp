/*
 * Checks how CheckedFile opens, writes and replaces files, and which text the user gets for a
 * failure. Its calls return 0 or an errno value, and ReportFileError turns such a value into a
 * notice, so real failures and their texts are tested side by side. A replacement goes in steps: a
 * temporary file is made beside the destination and written, then either dropped with abort or put
 * in place with commit, after which takeReplaced hands over the file that lost its name. Tests
 * that need a full or read-only disk use a small tmpfs and are skipped where it cannot be mounted.
 */
#include "files/checked_file.h"
#include "files/file_error.h"
#include "files_test_support.h"
#include "support/pcap_builder.h"

#include <cerrno>
#include <sys/stat.h>

using files::CheckedFile;

TEST(FileError, EachErrnoMapsToItsCause)
{
    const struct
    {
        int error;
        const char *text;
    } cases[] = {
        { ENOENT, "The file could not be found." },
        { ENOTDIR, "All or part of the path is invalid." },
        { ENAMETOOLONG, "All or part of the path is invalid." },
        { EACCES, "The file could not be accessed." },
        { EPERM, "The file could not be accessed." },
        { EROFS, "The file could not be accessed." },
        { EIO, "There was a hardware error." },
        { ENOSPC, "Disk is full." },
        { EDQUOT, "Disk is full." },
        { ETXTBSY, "Unknown disk error." }, // a sharing violation has no text of its own
        { EMFILE, "Unknown disk error." },
        { EBADF, "Unknown disk error." },
        { 0, "Unknown disk error." },
    };
    for (const auto &c : cases) {
        // Even 0 yields a notice with a beep and the error icon, so a caller must check for
        // success before asking for one.
        const files::Notice notice = files::ReportFileError(c.error);
        EXPECT_EQ(notice.text, c.text) << "errno " << c.error;
        EXPECT_TRUE(notice.beep);
        EXPECT_EQ(notice.icon, files::NoticeIcon::Error);
    }
}

TEST(CheckedFile, OpenErrorsComeFromTheFailedCall)
{
    const testsupport::TempDir dir;
    testsupport::writeFile(dir + "/plain", { 1 });
    CheckedFile file;
    EXPECT_EQ(file.createReplacing(dir + "/missing/x"), ENOENT);
    // The parent here is a regular file, which gives ENOTDIR, while the missing parent above gives
    // ENOENT. The two lead to different texts in the table of the first test.
    EXPECT_EQ(file.createReplacing(dir + "/plain/x"), ENOTDIR);
    // Opening for append does not create the file: an absent name is an error and not a new empty
    // file.
    EXPECT_EQ(file.openAppendNoFollow(dir + "/absent"), ENOENT);
    EXPECT_FALSE(file.isOpen());
}

TEST(CheckedFile, NoFollowRefusesLinksAndSpecialFiles)
{
    const testsupport::TempDir dir;
    testsupport::writeFile(dir + "/target", { 'k', 'e', 'e', 'p' });
    std::filesystem::create_symlink(dir + "/target", dir + "/link");
    ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0600), 0);

    CheckedFile file;
    // ELOOP is what open returns when it is told not to follow links and the last part of the path
    // is one.
    EXPECT_EQ(file.createNoFollow(dir + "/link"), ELOOP);
    EXPECT_EQ(file.openAppendNoFollow(dir + "/link"), ELOOP);
    // Refused at once (no reader: ENXIO), never waited on.
    EXPECT_NE(file.createNoFollow(dir + "/fifo"), 0);
    EXPECT_NE(file.openAppendNoFollow(dir + "/fifo"), 0);
    // The four bytes are still there, so neither call truncated or extended the target through the
    // link.
    EXPECT_EQ(filestest::textOf(testsupport::readFile(dir + "/target")), "keep");
}

TEST(CheckedFile, TemporaryFileReplacesOnlyOnCommit)
{
    const testsupport::TempDir dir;
    testsupport::writeFile(dir + "/dest", { 'o', 'l', 'd' });
    // Sets a mode that is neither the 0600 common for temporary files nor the usual 0644. Finding
    // 0640 at the end shows that the new file took over the mode of the old one.
    chmod((dir + "/dest").c_str(), 0640);
    {
        CheckedFile file;
        ASSERT_EQ(file.createTemporaryBeside(dir + "/dest"), 0);
        ASSERT_EQ(file.write("new"), 0);
        file.abort();
    }
    // After abort the temporary file must be gone from the folder as well, not just closed.
    EXPECT_EQ(filestest::namesIn(dir), std::vector<std::string> { "dest" });
    EXPECT_EQ(filestest::textOf(testsupport::readFile(dir + "/dest")), "old");

    CheckedFile file;
    ASSERT_EQ(file.createTemporaryBeside(dir + "/dest"), 0);
    ASSERT_EQ(file.write("new text"), 0);
    ASSERT_EQ(file.commit(), 0);
    EXPECT_EQ(filestest::namesIn(dir), std::vector<std::string> { "dest" });
    EXPECT_EQ(filestest::textOf(testsupport::readFile(dir + "/dest")), "new text");
    struct stat st {};
    ASSERT_EQ(stat((dir + "/dest").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST(CheckedFile, CommitHoldsTheRegularFileItReplaced)
{
    const testsupport::TempDir dir;
    testsupport::writeFile(dir + "/old", testsupport::Bytes(3000, 'o'));
    testsupport::writeFile(dir + "/target", { 'k', 'e', 'e', 'p' });
    ASSERT_EQ(symlink((dir + "/target").c_str(), (dir + "/link").c_str()), 0);
    // Runs a whole replacement and returns what takeReplaced gives after the commit. The
    // CheckedFile ends with the call, so the old file has to stay open through the returned holder
    // alone.
    const auto commitOver = [](const std::string &destination) {
        CheckedFile file;
        EXPECT_EQ(file.createTemporaryBeside(destination), 0);
        EXPECT_EQ(file.write("new"), 0);
        EXPECT_EQ(file.commit(), 0);
        return file.takeReplaced();
    };
    // The old file's name is gone, its blocks are not: they go with the holder.
    const auto held = commitOver(dir + "/old");
    ASSERT_NE(held, nullptr);
    struct stat st {};
    ASSERT_EQ(fstat(held->fd, &st), 0);
    // No name is left, yet the size is still 3000. The new file holds 3 bytes, so the descriptor
    // must belong to the old one.
    EXPECT_EQ(st.st_nlink, 0u);
    EXPECT_EQ(st.st_size, 3000);
    EXPECT_EQ(filestest::textOf(testsupport::readFile(dir + "/old")), "new");
    // A link is replaced, never opened; a new name replaces nothing.
    EXPECT_EQ(commitOver(dir + "/link"), nullptr);
    EXPECT_EQ(commitOver(dir + "/fresh"), nullptr);
    EXPECT_EQ(filestest::textOf(testsupport::readFile(dir + "/target")), "keep");
}

TEST(CheckedFile, WriteOnAFullDiskIsAnError)
{
    const testsupport::TempDir dir;
    filestest::SmallTmpfs fs(dir + "/small");
    FILES_REQUIRE_TMPFS(fs);
    CheckedFile file;
    ASSERT_EQ(file.createReplacing(fs.path() + "/big"), 0);
    const std::string block(256 * 1024, 'x');
    // The block has to be larger than the mount for this to fail. A block that fits only in part
    // counts as a failure, and the caller gets the errno and not a byte count.
    EXPECT_EQ(file.write(block), ENOSPC);
    EXPECT_EQ(files::ReportFileError(ENOSPC).text, "Disk is full.");
}

TEST(CheckedFile, CreatingInAReadOnlyFolderIsAccessDenied)
{
    const testsupport::TempDir dir;
    filestest::SmallTmpfs fs(dir + "/small");
    FILES_REQUIRE_TMPFS(fs);
    // Must come before the create. A read-only mount turns away root too, which the permission
    // bits of a folder would not, so the test gives the same result for any user.
    ASSERT_TRUE(fs.remountReadOnly());
    CheckedFile file;
    const int error = file.createReplacing(fs.path() + "/x");
    EXPECT_EQ(error, EROFS);
    EXPECT_EQ(files::ReportFileError(error).text, "The file could not be accessed.");
}
