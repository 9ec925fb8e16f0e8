// The capture helper's argument list and report lines, as both sides parse them.
#include "capture/helper/capability_drop.h"
#include "capture/helper_protocol.h"
#include "capture/savefile_writer.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

using namespace capture::helper;

namespace {

// Every value here is within the parser's limits, so the refusal test can start from this list and
// spoil one thing at a time. The spaces in the device and the filter check that a value stays one
// argument word. The output descriptor must stay 3, because the "same descriptor twice" case sets
// the report descriptor to 3 and counts on the clash.
HelperArguments sampleArguments()
{
    HelperArguments arguments;
    arguments.device = "veth 0";
    arguments.filter = "(tcp or udp) and host 10.0.0.1";
    arguments.snapshotLength = 65536;
    arguments.bufferBytes = 64 << 20;
    arguments.outputDescriptor = 3;
    arguments.reportDescriptor = 4;
    return arguments;
}

// Stands in for the program start: a program name goes in front, as argv[0], before the option
// words. The words are taken by value because the pointers in argv point into them and they have
// to live until the parse returns.
std::optional<HelperArguments> parseWords(std::vector<std::string> words, std::string *error)
{
    // This has to come before the pointers are collected. Inserting at the front moves the
    // strings, and pointers taken earlier would no longer be valid.
    words.insert(words.begin(), "brindle-capture");
    std::vector<const char *> argv;
    for (const std::string &word : words)
        argv.push_back(word.c_str());
    return parseHelperArguments(int(argv.size()), argv.data(), error);
}

} // namespace

TEST(HelperArguments, TheWindowsListParsesBackToTheSameValues)
{
    const HelperArguments sent = sampleArguments();
    std::string error;
    const auto parsed = parseWords(helperArgumentList(sent), &error);
    ASSERT_TRUE(parsed) << error;
    EXPECT_EQ(parsed->device, sent.device);
    EXPECT_EQ(parsed->filter, sent.filter);
    EXPECT_EQ(parsed->snapshotLength, sent.snapshotLength);
    EXPECT_EQ(parsed->bufferBytes, sent.bufferBytes);
    EXPECT_EQ(parsed->outputDescriptor, 3);
    EXPECT_EQ(parsed->reportDescriptor, 4);

    // No filter is a valid choice, so an empty text has to survive the trip as an empty text and
    // not count as a missing option.
    HelperArguments unfiltered = sent;
    unfiltered.filter.clear();
    const auto empty = parseWords(helperArgumentList(unfiltered), &error);
    ASSERT_TRUE(empty) << error;
    EXPECT_EQ(empty->filter, "");
}

TEST(HelperArguments, RefusesAnythingMissingRepeatedUnknownOrOutOfRange)
{
    const std::vector<std::string> good = helperArgumentList(sampleArguments());
    // Replace the value after the option with the given text.
    const auto with = [&](const std::string &option, const std::string &value) {
        std::vector<std::string> words = good;
        for (std::size_t i = 0; i + 1 < words.size(); i += 2)
            if (words[i] == option)
                words[i + 1] = value;
        return words;
    };
    std::vector<std::string> repeated = good;
    repeated.insert(repeated.end(), { "--device", "eth0" });
    std::vector<std::string> missing(good.begin() + 2, good.end());
    std::vector<std::string> dangling = good;
    dangling.push_back("--filter");
    std::vector<std::string> unknown = good;
    unknown.insert(unknown.end(), { "--exec", "/bin/sh" });
    const std::vector<std::pair<const char *, std::vector<std::string>>> cases = {
        { "repeated option", repeated },
        { "missing --device", missing },
        { "option without value", dangling },
        { "unknown option", unknown },
        { "empty device", with("--device", "") },
        { "device too long", with("--device", std::string(256, 'e')) },
        { "filter too long", with("--filter", std::string(4097, 'x')) },
        { "snaplen 0", with("--snaplen", "0") },
        { "snaplen over the limit", with("--snaplen", "262145") },
        { "snaplen with sign", with("--snaplen", "+100") },
        { "snaplen with leading zero", with("--snaplen", "0100") },
        { "snaplen not decimal", with("--snaplen", "0x100") },
        { "buffer overflowing int", with("--buffer", "99999999999999999999") },
        { "buffer 0", with("--buffer", "0") },
        { "standard stream as output", with("--output-fd", "1") },
        { "negative descriptor", with("--report-fd", "-4") },
        { "descriptor over the limit", with("--report-fd", "1024") },
        { "same descriptor twice", with("--report-fd", "3") },
    };
    for (const auto &[name, words] : cases) {
        std::string error;
        EXPECT_FALSE(parseWords(words, &error)) << name;
        EXPECT_FALSE(error.empty()) << name;
    }
}

// The kernel ring is locked memory: however much is asked for, the helper
// takes no more than the window ever asks for.
TEST(HelperArguments, ABufferLargerThanTheWindowsIsCutToIt)
{
    for (const auto &[asked, taken] : std::vector<std::pair<std::string, int>> { { "1", 1 },
             { std::to_string(kMaxBufferBytes), kMaxBufferBytes },
             { std::to_string(kMaxBufferBytes + 1), kMaxBufferBytes },
             { "1073741824", kMaxBufferBytes }, { "2147483647", kMaxBufferBytes } }) {
        std::vector<std::string> words = helperArgumentList(sampleArguments());
        for (std::size_t i = 0; i + 1 < words.size(); i += 2)
            if (words[i] == "--buffer")
                words[i + 1] = asked;
        std::string error;
        const auto parsed = parseWords(words, &error);
        ASSERT_TRUE(parsed) << asked << ": " << error;
        EXPECT_EQ(parsed->bufferBytes, taken) << asked;
    }
    EXPECT_EQ(kMaxBufferBytes, capture::kCaptureBufferBytes);
}

TEST(HelperReports, EveryKindRoundTripsThroughOneLine)
{
    std::vector<Report> reports;
    reports.push_back(reportOf(ReportKind::Opened));
    reports.push_back(reportOf(ReportKind::Ended));
    Report counts = reportOf(ReportKind::Counts);
    counts.counts = { 12, 10, 24 + 10 * 80, false, 0, 0, 0 };
    reports.push_back(counts);
    counts.counts = { UINT64_MAX, 0, 0, true, 4294967295u, 7, 1 };
    reports.push_back(counts);
    Report writeError = reportOf(ReportKind::WriteError);
    writeError.error = 28;
    reports.push_back(writeError);
    Report open = reportOf(ReportKind::Failed);
    open.failure = FailureKind::Open;
    open.permissionDenied = true;
    open.text = "eth0: You don't have permission to capture on that device (socket: Operation not permitted)";
    open.secondText = "";
    reports.push_back(open);
    Report compile = reportOf(ReportKind::Failed);
    compile.failure = FailureKind::FilterCompile;
    compile.text = "syntax error 100% \r\n\t\x01\xff";
    reports.push_back(compile);
    Report device = reportOf(ReportKind::Failed);
    device.failure = FailureKind::Device;
    reports.push_back(device);
    Report refused = reportOf(ReportKind::Failed);
    refused.failure = FailureKind::Refused;
    refused.text = "\"nflog\" is a netfilter log group, not a network interface";
    reports.push_back(refused);
    Report output = reportOf(ReportKind::Failed);
    output.failure = FailureKind::Output;
    output.error = 22;
    reports.push_back(output);

    for (const Report &report : reports) {
        const std::string line = formatReport(report);
        ASSERT_EQ(line.back(), '\n');
        const std::string_view body(line.data(), line.size() - 1);
        EXPECT_EQ(body.find('\n'), std::string_view::npos) << line;
        EXPECT_LE(body.size(), kMaxReportLine);
        const auto parsed = parseReport(body);
        ASSERT_TRUE(parsed) << line;
        EXPECT_EQ(*parsed, report) << line;
    }
}

TEST(HelperReports, LongReasonsAreCutToFitOneLine)
{
    Report open = reportOf(ReportKind::Failed);
    open.failure = FailureKind::Open;
    open.text = std::string(5000, '\x7f');
    // A percent sign becomes an escape of three characters, so 5000 of them would take 15000
    // characters on the line if nothing were cut.
    open.secondText = std::string(5000, '%');
    const std::string line = formatReport(open);
    EXPECT_LE(line.size() - 1, kMaxReportLine);
    const auto parsed = parseReport(std::string_view(line).substr(0, line.size() - 1));
    ASSERT_TRUE(parsed);
    // The limit of 512 counts characters of the text, not of its escaped form, so the cut cannot
    // leave half an escape at the end.
    EXPECT_EQ(parsed->text, std::string(512, '\x7f'));
}

TEST(HelperReports, MalformedLinesAreRefused)
{
    const char *const lines[] = {
        "",
        "opened ",
        " opened",
        "opened extra",
        "OPENED",
        "ended 0",
        "counts 1 2 3 - - -", // more flushed than written
        "counts 3 2 1 - - ", // empty word
        "counts 3 2 1 4 5", // a figure missing
        "counts 3 2 1 4 - -", // half the kernel figures
        "counts -1 0 0 - - -",
        "counts 18446744073709551616 0 0 - - -", // one past 64 bits
        "counts 0 0 0 4294967296 0 0", // pcap_stats' figures are 32-bit
        "counts 0 0 0 0 4294967295 4294967296",
        "counts 01 0 0 - - -",
        "counts 1  0 0 - - -",
        "counts 5 0 0 - - - ring 3", // a ring's newest file unsaid
        "counts 5 0 0 - - - ring 3 0 100", // the files count from 1
        "counts 5 0 0 - - - ring 3 10000000000 100", // past the names' ten digits
        "counts 5 0 0 - - - ring 3 1 -",
        "write-error 0",
        "write-error 4096",
        "write-error ENOSPC",
        "failed",
        "failed nonsense text",
        "failed device extra",
        "failed refused",
        "failed open 2 a b",
        "failed open 1 a",
        "failed open 1 a%2 b", // escape cut short
        "failed open 1 a%zz b",
        "failed filter-compile",
        "failed filter-compile two words",
        "failed output 0",
        "failed output 22 more",
    };
    for (const char *line : lines)
        EXPECT_FALSE(parseReport(line)) << '"' << line << '"';
    EXPECT_FALSE(parseReport("failed devices " + std::string(kMaxReportLine, 'x')));
    std::string tab = "failed devices a";
    tab += '\t';
    EXPECT_FALSE(parseReport(tab)) << "raw control byte in a text";
}

// What the counts may say, given the ones before and the working file's
// size: records of at least a header each, in the file or the writer's buffer.
TEST(HelperReports, CountsMustFitTheFileAndNeverGoBack)
{
    using capture::kWriterBufferBytes;
    constexpr std::uint64_t kHeader = 24;
    constexpr std::uint64_t kRecord = 16;
    const auto counts
        = [](std::uint64_t written, std::uint64_t flushedRecords, std::uint64_t flushedBytes) {
              return CaptureCounts { written, flushedRecords, flushedBytes, false, 0, 0, 0 };
          };
    const auto ring = [](std::uint64_t written, std::uint64_t kept, std::uint64_t file,
                          std::uint64_t fileBytes) {
        return CaptureCounts { written, 0, 0, false, 0, 0, 0, true, kept, file, fileBytes };
    };
    CaptureCounts flushedRing = ring(10, 10, 1, kHeader + 1000);
    flushedRing.flushedRecords = 10;
    flushedRing.flushedBytes = kHeader + 1000;
    const CaptureCounts start;
    const CaptureCounts ten = counts(10, 10, kHeader + 10 * 100);
    const std::uint64_t tenFile = kHeader + 10 * 100;
    // The most records a file of this size and a full buffer can hold.
    const std::uint64_t most = (tenFile + kWriterBufferBytes - kHeader) / kRecord;
    struct Case
    {
        const char *name;
        CaptureCounts before;
        CaptureCounts next;
        std::uint64_t fileBytes;
        bool afterWriteError;
        bool accepted;
    };
    const Case cases[] = {
        { "nothing yet", start, start, 0, false, true },
        { "written, still in the buffer", start, counts(100, 0, 0), 0, false, true },
        { "more than an empty file and a full buffer hold", start,
            counts(kWriterBufferBytes / kRecord, 0, 0), 0, false, false },
        { "flushed", start, ten, tenFile, false, true },
        { "the same again", ten, ten, tenFile, false, true },
        { "as many as the file and buffer can hold", ten, counts(most, 10, tenFile), tenFile, false,
            true },
        { "one more", ten, counts(most + 1, 10, tenFile), tenFile, false, false },
        { "near 2^64 written", ten, counts(UINT64_MAX, 10, tenFile), tenFile, false, false },
        { "flushed bytes past the end of the file", start, ten, tenFile - 1, false, false },
        { "flushed records without their headers", start,
            counts(10, 10, kHeader + 10 * kRecord - 1), tenFile, false, false },
        { "flushed records in no bytes", start, counts(1, 1, 0), tenFile, false, false },
        { "flushed bytes shorter than the file header", start, counts(0, 0, 10), tenFile, false,
            false },
        { "written going back", counts(20, 10, tenFile), ten, tenFile, false, false },
        { "flushed records going back", ten, counts(10, 9, tenFile), tenFile, false, false },
        { "flushed bytes going back", ten, counts(10, 10, tenFile - 1), tenFile, false, false },
        // A failed write takes back the records it cut off, never flushed ones.
        { "written back to the flushed after a write error", counts(20, 10, tenFile), ten, tenFile,
            true, true },
        { "written below the flushed after a write error", counts(20, 10, tenFile),
            counts(9, 9, tenFile), tenFile, true, false },
        // A ring: its newest file moves on, what it flushed grows within one file.
        { "a ring's first counts", start, ring(5, 5, 1, kHeader + 500), 0, false, true },
        { "a ring flushing on", ring(5, 5, 1, kHeader + 500), ring(9, 9, 1, kHeader + 900), 0,
            false, true },
        { "a ring's next file, flushed less", ring(9, 9, 1, kHeader + 900),
            ring(12, 10, 2, kHeader + 100), 0, false, true },
        { "a ring's file flushed less than before", ring(9, 9, 1, kHeader + 900),
            ring(12, 12, 1, kHeader + 800), 0, false, false },
        { "a ring going back a file", ring(12, 10, 2, kHeader + 100),
            ring(13, 11, 1, kHeader + 900), 0, false, false },
        { "a ring that flushes to the working file", start, flushedRing, tenFile, false, false },
    };
    for (const Case &c : cases)
        EXPECT_EQ(countsCanFollow(c.before, c.next, c.fileBytes, c.afterWriteError), c.accepted)
            << c.name;
}

TEST(HelperReports, TheSplitterKeepsLinesWholeAcrossReadsAndRefusesOverlongOnes)
{
    ReportLineSplitter splitter;
    std::vector<std::string> lines;
    const std::string stream = "opened\ncounts 1 1 40 - - -\nended\n";
    // One byte per call is the hardest split: every line is put together from many reads. The
    // pointer is to the loop variable, so the splitter has to keep the byte and not the pointer.
    for (const char c : stream)
        splitter.feed(&c, 1, lines);
    EXPECT_EQ(lines, (std::vector<std::string> { "opened", "counts 1 1 40 - - -", "ended" }));
    EXPECT_FALSE(splitter.pending());
    // Without a newline this is not yet a line. It is only reported as pending, which lets a
    // caller notice a stream that stopped halfway.
    splitter.feed("end", 3, lines);
    EXPECT_TRUE(splitter.pending());

    ReportLineSplitter flooded;
    lines.clear();
    // One character past the limit, with no newline yet, so the splitter has to refuse it without
    // waiting for the end of the line.
    const std::string longLine(kMaxReportLine + 1, 'a');
    flooded.feed(longLine.data(), longLine.size(), lines);
    // The 8 bytes end the long line and add a valid "opened". That line is not delivered either:
    // after an overlong line the splitter stays bad and gives out nothing more.
    flooded.feed("\nopened\n", 8, lines);
    EXPECT_TRUE(flooded.bad());
    EXPECT_TRUE(lines.empty());
}

TEST(CapabilityStatus, TheEffectiveSetIsReadFromItsLineOnly)
{
    // CapInh is zero while CapEff is 0x3000, bits 12 and 13, so taking the first capability line
    // would give the wrong answer.
    const std::string status = "Name:\tbrindle-capture\nCapInh:\t0000000000000000\n"
                               "CapPrm:\t0000000000003000\nCapEff:\t0000000000003000\n";
    EXPECT_EQ(effectiveCapabilities(status), 0x3000u);
    // The last line may lack its newline. Zero is a real answer here, an empty set, and differs
    // from the empty result given when the line is missing or unreadable.
    EXPECT_EQ(effectiveCapabilities("CapEff:\t0000000000000000"), 0u);
    EXPECT_FALSE(effectiveCapabilities("CapPrm:\t0000000000000000\n"));
    EXPECT_FALSE(effectiveCapabilities("CapEff:\tzz\n"));
    EXPECT_FALSE(effectiveCapabilities("CapEff:\t\n"));
    // Seventeen hex digits are refused even though the value is 1, since 64 bits need at most
    // sixteen.
    EXPECT_FALSE(effectiveCapabilities("CapEff:\t00000000000000001\n"));
}

TEST(HelperArguments, LimitsGoAlongOnlyWhenSetAndComeBackTheSame)
{
    HelperArguments sent = sampleArguments();
    std::string error;
    const std::vector<std::string> plain = helperArgumentList(sent);
    EXPECT_EQ(std::count(plain.begin(), plain.end(), "--stop-packets"), 0);
    sent.limits = { 5, 0, 7 };
    const auto parsed = parseWords(helperArgumentList(sent), &error);
    ASSERT_TRUE(parsed) << error;
    EXPECT_EQ(parsed->limits, sent.limits);

    std::vector<std::string> words = plain;
    for (const auto &[option, value] : std::vector<std::pair<std::string, std::string>> {
             { "--stop-packets", "0" }, { "--stop-megabytes", "1000000001" }, { "--stop-minutes", "-1" },
             { "--stop-minutes", "x" } }) {
        std::vector<std::string> bad = plain;
        bad.insert(bad.end(), { option, value });
        EXPECT_FALSE(parseWords(bad, &error)) << option << " " << value;
    }
    words.insert(words.end(), { "--stop-packets", "3", "--stop-packets", "4" });
    EXPECT_FALSE(parseWords(words, &error)) << "repeated";
}

TEST(HelperArguments, ARingNeedsItsSizesAndAFolderOfItsOwn)
{
    HelperArguments sent = sampleArguments();
    sent.limits.ringMegabytes = 200;
    sent.limits.ringFileMegabytes = 10;
    sent.ringFolderDescriptor = 5;
    std::string error;
    const auto parsed = parseWords(helperArgumentList(sent), &error);
    ASSERT_TRUE(parsed) << error;
    EXPECT_EQ(parsed->limits, sent.limits);
    EXPECT_EQ(parsed->ringFolderDescriptor, 5);

    const std::vector<std::string> plain = helperArgumentList(sampleArguments());
    const std::vector<std::vector<std::string>> bad = {
        { "--ring-megabytes", "200", "--ring-file-megabytes", "10" }, // no folder
        { "--ring-megabytes", "10", "--ring-file-megabytes", "20", "--ring-folder-fd", "5" }, // files larger
        { "--ring-file-megabytes", "10", "--ring-folder-fd", "5" },
        { "--ring-megabytes", "200", "--ring-file-megabytes", "10", "--ring-folder-fd", "3" }, // the output
    };
    for (const auto &extra : bad) {
        std::vector<std::string> words = plain;
        words.insert(words.end(), extra.begin(), extra.end());
        EXPECT_FALSE(parseWords(words, &error)) << extra[1] << " " << extra[3];
    }
}

TEST(HelperReports, RingCountsRoundTripAndOnlyGrowWhatWasCaptured)
{
    Report report;
    report.kind = ReportKind::Counts;
    report.counts.written = 1234567;
    report.counts.ring = true;
    report.counts.kept = 456789;
    report.counts.ringFile = 7;
    report.counts.ringFileBytes = 24 + 10 * 1016;
    std::string line = formatReport(report);
    line.pop_back();
    EXPECT_EQ(parseReport(line), report);
    EXPECT_FALSE(parseReport("counts 10 0 0 - - - ring 11 1 24")) << "keeps more than it captured";

    CaptureCounts before;
    before.ring = true;
    before.written = 100;
    before.kept = 90;
    CaptureCounts after = before;
    after.written = 150;
    after.kept = 40; // the oldest file went
    EXPECT_TRUE(countsCanFollow(before, after, 24, false));
    after.written = 99;
    EXPECT_FALSE(countsCanFollow(before, after, 24, false)) << "captured never goes back";
    after.written = 150;
    after.flushedBytes = 24;
    EXPECT_FALSE(countsCanFollow(before, after, 24, false)) << "a ring flushes nothing to the working file";
    CaptureCounts plainCounts;
    plainCounts.written = 5;
    EXPECT_FALSE(countsCanFollow(plainCounts, before, 24, false)) << "no ring halfway";
}
