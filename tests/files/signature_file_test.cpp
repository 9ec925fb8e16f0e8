/*
 * Checks how files::CreateSignatureFile writes a capture's MD5 digest into a file beside it, and
 * how files::SignatureFilePath derives that file's name. The success tests write a capture, create
 * its signature and compare the text read back with a digest from Qt or a known constant. The
 * failure tests expect one notice naming the cause, and mostly check that no signature file
 * remains, not even one from earlier. Each test that touches the disk works in its own temporary
 * folder.
 */
#include "files/path_names.h"
#include "files/signature_file.h"
#include "files_test_support.h"
#include "support/pcap_builder.h"

#include <QCryptographicHash>

#include <filesystem>

using filestest::textOf;
using testsupport::Bytes;

namespace {
std::string md5Of(const Bytes &bytes)
{
    return QCryptographicHash::hash(QByteArrayView(bytes.data(), qsizetype(bytes.size())),
                                    QCryptographicHash::Md5)
            .toHex()
            .toStdString();
}

// i * 7 alone repeats every 256 bytes, which would make all 4096-byte blocks alike. The i / 251
// term shifts them: byte 0 is 0, while byte 4096 is 28672 + 16, stored as 16. A block hashed in
// place of another therefore changes the digest.
Bytes patterned(std::size_t size)
{
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = std::uint8_t(i * 7 + i / 251);
    return bytes;
}
} // namespace

TEST(SignatureFile, PathComesFromTheFileNamesLastDot)
{
    const struct
    {
        const char *capture;
        const char *signature; // empty: none
    } cases[] = {
        { "/c/trace.cap", "/c/trace.md5" },
        { "/c/a.b.cap", "/c/a.b.md5" },
        { "/c.d/trace.cap", "/c.d/trace.md5" },
        { "/c.d/trace", "" },
        { "trace", "" },
        { "one.", "one.md5" },
    };
    for (const auto &c : cases) {
        const auto path = files::SignatureFilePath(c.capture);
        // A missing path is compared as the empty string. In "/c.d/trace" the only dot belongs to
        // the folder, so there is none.
        EXPECT_EQ(path.value_or(""), c.signature) << c.capture;
    }
}

TEST(SignatureFile, HoldsTheDigestAsExactly32LowerCaseDigits)
{
    const testsupport::TempDir dir;
    // Empty, short, an exact multiple of the 4096-byte block, one byte past it.
    for (std::size_t size : { std::size_t(0), std::size_t(3), std::size_t(8192), std::size_t(4097) }) {
        const Bytes bytes = size == 3 ? Bytes { 'a', 'b', 'c' } : patterned(size);
        // Every size uses the same name, so from the second round on the signature of the round
        // before must be replaced.
        testsupport::writeFile(dir + "/trace.cap", bytes);
        const files::Outcome outcome = files::CreateSignatureFile(dir + "/trace.cap");
        EXPECT_TRUE(outcome.ok);
        EXPECT_TRUE(outcome.notices.empty());
        EXPECT_EQ(textOf(testsupport::readFile(dir + "/trace.md5")), md5Of(bytes)) << size;
    }
    // The loop trusts Qt for the expected digest; these two constants, the well-known MD5 values
    // of empty input and "abc", don't depend on it.
    testsupport::writeFile(dir + "/empty.cap", {});
    files::CreateSignatureFile(dir + "/empty.cap");
    EXPECT_EQ(textOf(testsupport::readFile(dir + "/empty.md5")), "d41d8cd98f00b204e9800998ecf8427e");
    testsupport::writeFile(dir + "/abc.cap", { 'a', 'b', 'c' });
    files::CreateSignatureFile(dir + "/abc.cap");
    EXPECT_EQ(textOf(testsupport::readFile(dir + "/abc.md5")), "900150983cd24fb0d6963f7d28e17f72");
}

TEST(SignatureFile, ReplacesALongerExistingFile)
{
    const testsupport::TempDir dir;
    testsupport::writeFile(dir + "/trace.cap", { 'a', 'b', 'c' });
    // Without truncation, 68 of the 100 old bytes would follow the 32 new digits.
    testsupport::writeFile(dir + "/trace.md5", Bytes(100, 'z'));
    ASSERT_TRUE(files::CreateSignatureFile(dir + "/trace.cap").ok);
    EXPECT_EQ(textOf(testsupport::readFile(dir + "/trace.md5")), "900150983cd24fb0d6963f7d28e17f72");
}

TEST(SignatureFile, FailuresNameTheirCauseAndLeaveNoSignature)
{
    const testsupport::TempDir dir;
    const std::string noExtension = dir + "/trace";
    testsupport::writeFile(noExtension, { 1 });
    files::Outcome outcome = files::CreateSignatureFile(noExtension);
    EXPECT_FALSE(outcome.ok);
    ASSERT_EQ(outcome.notices.size(), 1u);
    EXPECT_EQ(outcome.notices[0].text,
              "Signature File Creation Error: cannot find file extension of file to be analyzed.");

    outcome = files::CreateSignatureFile(dir + "/missing.cap");
    EXPECT_FALSE(outcome.ok);
    ASSERT_EQ(outcome.notices.size(), 1u);
    EXPECT_EQ(outcome.notices[0].text,
              "Signature File Creation Error: Failed to open input file to create signature from.");
    EXPECT_FALSE(std::filesystem::exists(dir + "/missing.md5"));

    // A folder opens but can't be read: a read error before the end. The
    // stale signature beside it goes too.
    std::filesystem::create_directory(dir + "/folder.cap");
    testsupport::writeFile(dir + "/folder.md5", Bytes(32, '0'));
    // On Linux a folder can be opened for reading, but read() then fails with EISDIR, so this
    // reaches the read error and not the open error above.
    outcome = files::CreateSignatureFile(dir + "/folder.cap");
    EXPECT_FALSE(outcome.ok);
    ASSERT_EQ(outcome.notices.size(), 1u);
    EXPECT_EQ(outcome.notices[0].text,
              "Signature File Creation Error: Failed to read input file to create signature from.");
    EXPECT_FALSE(std::filesystem::exists(dir + "/folder.md5"));

    // The signature's name is taken by a folder: it can't be created.
    testsupport::writeFile(dir + "/taken.cap", { 1 });
    std::filesystem::create_directory(dir + "/taken.md5");
    outcome = files::CreateSignatureFile(dir + "/taken.cap");
    EXPECT_FALSE(outcome.ok);
    ASSERT_EQ(outcome.notices.size(), 1u);
    EXPECT_EQ(outcome.notices[0].text, "Signature File Creation Error: cannot create signature file.");
}

TEST(SignatureFile, FullDiskLeavesNoSignature)
{
    const testsupport::TempDir dir;
    filestest::SmallTmpfs fs(dir + "/small");
    FILES_REQUIRE_TMPFS(fs);
    const std::string capture = fs.path() + "/trace.cap";
    // The capture goes in before fillUp takes the remaining space; the other way round there would
    // be no room for it.
    testsupport::writeFile(capture, patterned(20000));
    filestest::fillUp(fs.path());

    const files::Outcome outcome = files::CreateSignatureFile(capture);
    EXPECT_FALSE(outcome.ok);
    ASSERT_EQ(outcome.notices.size(), 1u);
    // Unlike the other failures, a full disk is reported without the "Signature File Creation
    // Error" prefix.
    EXPECT_EQ(outcome.notices[0].text, "Disk is full.");
    EXPECT_TRUE(outcome.notices[0].beep);
    EXPECT_EQ(outcome.notices[0].icon, files::NoticeIcon::Error);
    EXPECT_FALSE(std::filesystem::exists(fs.path() + "/trace.md5"));
}
