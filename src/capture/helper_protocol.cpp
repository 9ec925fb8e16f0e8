#include "capture/helper_protocol.h"

#include "capture/ring_files.h"
#include "capture/savefile_format.h"
#include "capture/savefile_writer.h"

#include <algorithm>
#include <charconv>
#include <climits>

namespace capture::helper {

namespace {
// Two texts of this length, escaped at three bytes a byte, still fit a line.
constexpr std::size_t kMaxTextBytes = 512;
// parseReport() enforces this bound but formatReport() does not, so a caller must set error from 1
// to 4095 or the line it sends will be refused.
constexpr int kMaxErrno = 4095;

struct FailureName
{
    FailureKind kind;
    std::string_view name;
};
constexpr FailureName kFailureNames[] = {
    { FailureKind::Devices, "devices" },
    { FailureKind::Device, "device" },
    { FailureKind::Refused, "refused" },
    { FailureKind::Open, "open" },
    { FailureKind::FilterCompile, "filter-compile" },
    { FailureKind::FilterSet, "filter-set" },
    { FailureKind::Rights, "rights" },
    { FailureKind::Output, "output" },
};

std::string_view failureName(FailureKind kind)
{
    for (const FailureName &entry : kFailureNames)
        if (entry.kind == kind)
            return entry.name;
    return "device";
}

// Decimal digits only, no sign, no leading zero but "0" itself, no overflow.
template <typename Number>
std::optional<Number> parseNumber(std::string_view text, Number least, Number most)
{
    // Twenty digits is the length of the largest 64-bit value, 18446744073709551615. "0" passes
    // here, while "007" is refused.
    if (text.empty() || text.size() > 20 || (text.size() > 1 && text[0] == '0'))
        return std::nullopt;
    // Needed because from_chars() accepts a minus sign for signed types.
    for (const char c : text)
        if (c < '0' || c > '9')
            return std::nullopt;
    Number value {};
    // A value too large for Number comes back as an error: "99999999999" fails for a 32-bit int
    // instead of wrapping.
    const auto [end, problem] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (problem != std::errc() || end != text.data() + text.size() || value < least
        || value > most)
        return std::nullopt;
    return value;
}

// Keeps empty words, so "a  b" with two spaces gives three words and fails the callers' word
// counts. Even an empty line gives one word, so words[0] always exists. The views point into the
// caller's text and must not outlive it.
std::vector<std::string_view> splitWords(std::string_view line)
{
    std::vector<std::string_view> words;
    std::size_t start = 0;
    for (;;) {
        const std::size_t space = line.find(' ', start);
        // For the last word space is npos; the count is then huge and substr() cuts it to what
        // remains.
        words.push_back(line.substr(start, space - start));
        if (space == std::string_view::npos)
            return words;
        start = space + 1;
    }
}

std::string number(std::uint64_t value)
{
    return std::to_string(value);
}

const char kHex[] = "0123456789ABCDEF";

// Returns -1 for a character that is not a hex digit, lower case included, since escapeText()
// writes upper case only.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}
} // namespace

// Turns "a b%" into "a%20b%25". Text past kMaxTextBytes is dropped before escaping, so a cut never
// falls inside a %XX group.
std::string escapeText(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text.substr(0, kMaxTextBytes)) {
        // Where char is signed, bytes from 0x80 up are negative and would index kHex out of bounds
        // without this cast.
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte >= 0x7f || byte == '%') {
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 15];
        } else {
            out += c;
        }
    }
    // An empty word would be two spaces in a row.
    return out.empty() ? std::string("%00") : out;
}

std::optional<std::string> unescapeText(std::string_view text)
{
    // Only the whole word "%00" stands for empty text; inside a longer word, %00 decodes to a zero
    // byte.
    if (text == "%00")
        return std::string();
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte <= 0x20 || byte >= 0x7f)
            return std::nullopt;
        if (byte != '%') {
            out += text[i];
            continue;
        }
        // Both digits must be present: "%4" has i + 2 equal to its size and is refused, while
        // "%41" passes.
        if (i + 2 >= text.size())
            return std::nullopt;
        const int high = hexValue(text[i + 1]);
        const int low = hexValue(text[i + 2]);
        if (high < 0 || low < 0)
            return std::nullopt;
        // For "%2F" this is 2 * 16 + 15 = 47, a slash.
        out += char(high * 16 + low);
        i += 2;
    }
    // Longer than a writer sends.
    if (out.size() > kMaxTextBytes)
        return std::nullopt;
    return out;
}

std::vector<std::string> helperArgumentList(const HelperArguments &arguments)
{
    std::vector<std::string> list { "--device", arguments.device, "--filter", arguments.filter, "--snaplen",
        std::to_string(arguments.snapshotLength), "--buffer", std::to_string(arguments.bufferBytes),
        "--output-fd", std::to_string(arguments.outputDescriptor), "--report-fd",
        std::to_string(arguments.reportDescriptor) };
    const bool ring = arguments.limits.ring() && arguments.ringFolderDescriptor >= 0;
    const std::pair<const char *, std::uint64_t> limits[] = { { "--stop-packets", arguments.limits.packets },
        { "--stop-megabytes", arguments.limits.megabytes }, { "--stop-minutes", arguments.limits.minutes },
        { "--ring-megabytes", ring ? arguments.limits.ringMegabytes : 0 },
        { "--ring-file-megabytes", ring ? arguments.limits.ringFileMegabytes : 0 } };
    for (const auto &[option, value] : limits) {
        if (value != 0) {
            list.push_back(option);
            list.push_back(std::to_string(value));
        }
    }
    if (ring) {
        list.push_back("--ring-folder-fd");
        list.push_back(std::to_string(arguments.ringFolderDescriptor));
    }
    return list;
}

std::optional<HelperArguments> parseHelperArguments(
    int argc, const char *const *argv, std::string *error)
{
    HelperArguments out;
    enum Seen { Device = 1, Filter = 2, Snaplen = 4, Buffer = 8, Output = 16, Report = 32,
        StopPackets = 64, StopMegabytes = 128, StopMinutes = 256, RingMegabytes = 512,
        RingFileMegabytes = 1024, RingFolder = 2048 };
    constexpr int kRing = RingMegabytes | RingFileMegabytes | RingFolder;
    constexpr int kRequired = Device | Filter | Snaplen | Buffer | Output | Report;
    int seen = 0;
    const auto refuse = [error](std::string why) {
        *error = std::move(why);
        return std::nullopt;
    };
    for (int i = 1; i < argc; i += 2) {
        const std::string_view option = argv[i];
        if (i + 1 >= argc)
            return refuse("missing value for " + std::string(option));
        const std::string_view value = argv[i + 1];
        const auto once = [&seen](int bit) {
            if (seen & bit)
                return false;
            seen |= bit;
            return true;
        };
        const auto integer = [&](int least, int most) { return parseNumber<int>(value, least, most); };
        std::optional<int> parsed;
        if (option == "--device") {
            if (!once(Device) || value.empty() || value.size() > kMaxDeviceLength)
                return refuse("bad or repeated --device");
            out.device = value;
        } else if (option == "--filter") {
            if (!once(Filter) || value.size() > kMaxFilterLength)
                return refuse("bad or repeated --filter");
            out.filter = value;
        } else if (option == "--snaplen") {
            if (!once(Snaplen) || !(parsed = integer(1, kMaxSnapshotLength)))
                return refuse("bad or repeated --snaplen");
            out.snapshotLength = *parsed;
        } else if (option == "--buffer") {
            if (!once(Buffer) || !(parsed = integer(1, INT_MAX)))
                return refuse("bad or repeated --buffer");
            out.bufferBytes = std::min(*parsed, kMaxBufferBytes);
        } else if (option == "--output-fd") {
            // 0 to 2 are the standard streams, never the file.
            if (!once(Output) || !(parsed = integer(3, kMaxDescriptor)))
                return refuse("bad or repeated --output-fd");
            out.outputDescriptor = *parsed;
        } else if (option == "--report-fd") {
            if (!once(Report) || !(parsed = integer(3, kMaxDescriptor)))
                return refuse("bad or repeated --report-fd");
            out.reportDescriptor = *parsed;
        } else if (option == "--ring-megabytes" || option == "--ring-file-megabytes") {
            const bool whole = option == "--ring-megabytes";
            const std::optional<std::uint64_t> size = parseNumber<std::uint64_t>(value, 1, kMaxLimitMegabytes);
            if (!once(whole ? RingMegabytes : RingFileMegabytes) || !size)
                return refuse("bad or repeated " + std::string(option));
            (whole ? out.limits.ringMegabytes : out.limits.ringFileMegabytes) = *size;
        } else if (option == "--ring-folder-fd") {
            if (!once(RingFolder) || !(parsed = integer(3, kMaxDescriptor)))
                return refuse("bad or repeated --ring-folder-fd");
            out.ringFolderDescriptor = *parsed;
        } else if (option == "--stop-packets" || option == "--stop-megabytes" || option == "--stop-minutes") {
            const bool packets = option == "--stop-packets";
            const bool megabytes = option == "--stop-megabytes";
            const std::uint64_t most = packets ? kMaxLimitPackets : megabytes ? kMaxLimitMegabytes : kMaxLimitMinutes;
            const std::optional<std::uint64_t> limit = parseNumber<std::uint64_t>(value, 1, most);
            if (!once(packets ? StopPackets : megabytes ? StopMegabytes : StopMinutes) || !limit)
                return refuse("bad or repeated " + std::string(option));
            (packets ? out.limits.packets : megabytes ? out.limits.megabytes : out.limits.minutes) = *limit;
        } else {
            return refuse("unknown option " + std::string(option.substr(0, 64)));
        }
    }
    if ((seen & kRequired) != kRequired)
        return refuse("missing option");
    if (out.outputDescriptor == out.reportDescriptor)
        return refuse("--output-fd and --report-fd are the same");
    // A ring needs all three of its options, a file no larger than the ring,
    // and a folder descriptor of its own.
    if ((seen & kRing) != 0
        && ((seen & kRing) != kRing || !out.limits.ring() || out.ringFolderDescriptor == out.outputDescriptor
            || out.ringFolderDescriptor == out.reportDescriptor))
        return refuse("bad ring options");
    return out;
}

std::string formatReport(const Report &report)
{
    std::string line;
    switch (report.kind) {
    case ReportKind::Opened:
        line = "opened";
        break;
    case ReportKind::Ended:
        line = "ended";
        break;
    case ReportKind::WriteError:
        line = "write-error " + number(std::uint64_t(report.error));
        break;
    case ReportKind::Counts: {
        const CaptureCounts &c = report.counts;
        line = "counts " + number(c.written) + ' ' + number(c.flushedRecords) + ' '
            + number(c.flushedBytes);
        if (c.kernelKnown)
            line += ' ' + number(c.received) + ' ' + number(c.kernelDropped) + ' '
                + number(c.interfaceDropped);
        else
            line += " - - -";
        if (c.ring)
            line += " ring " + number(c.kept) + ' ' + number(c.ringFile) + ' '
                + number(c.ringFileBytes);
        break;
    }
    case ReportKind::Failed:
        line = "failed ";
        line += failureName(report.failure);
        switch (report.failure) {
        case FailureKind::Device:
            break;
        case FailureKind::Output:
            line += ' ' + number(std::uint64_t(report.error));
            break;
        case FailureKind::Open:
            line += report.permissionDenied ? " 1 " : " 0 ";
            line += escapeText(report.text) + ' ' + escapeText(report.secondText);
            break;
        default:
            line += ' ' + escapeText(report.text);
            break;
        }
        break;
    }
    return line + '\n';
}

std::optional<Report> parseReport(std::string_view line)
{
    if (line.size() > kMaxReportLine)
        return std::nullopt;
    const std::vector<std::string_view> words = splitWords(line);
    Report report;
    const std::string_view head = words[0];
    if (head == "opened" && words.size() == 1) {
        report.kind = ReportKind::Opened;
        return report;
    }
    if (head == "ended" && words.size() == 1) {
        report.kind = ReportKind::Ended;
        return report;
    }
    if (head == "write-error" && words.size() == 2) {
        const auto error = parseNumber<int>(words[1], 1, kMaxErrno);
        if (!error)
            return std::nullopt;
        report.kind = ReportKind::WriteError;
        report.error = *error;
        return report;
    }
    const bool ringCounts = words.size() == 11 && words[7] == "ring";
    if (head == "counts" && (words.size() == 7 || ringCounts)) {
        report.kind = ReportKind::Counts;
        CaptureCounts &c = report.counts;
        std::uint64_t *const fields[] = { &c.written, &c.flushedRecords, &c.flushedBytes,
            &c.received, &c.kernelDropped, &c.interfaceDropped };
        const bool kernelUnknown = words[4] == "-" && words[5] == "-" && words[6] == "-";
        const std::size_t numbers = kernelUnknown ? 3 : 6;
        for (std::size_t i = 0; i < numbers; ++i) {
            const std::uint64_t most = i < 3 ? UINT64_MAX : UINT32_MAX;
            const auto value = parseNumber<std::uint64_t>(words[i + 1], 0, most);
            if (!value)
                return std::nullopt;
            *fields[i] = *value;
        }
        c.kernelKnown = !kernelUnknown;
        // Flushed records are a part of the written ones.
        if (c.flushedRecords > c.written)
            return std::nullopt;
        if (ringCounts) {
            const auto kept = parseNumber<std::uint64_t>(words[8], 0, UINT64_MAX);
            const auto file = parseNumber<std::uint64_t>(words[9], 1, kMaxRingFileNumber);
            const auto fileBytes = parseNumber<std::uint64_t>(words[10], 0, UINT64_MAX);
            if (!kept || *kept > c.written || !file || !fileBytes)
                return std::nullopt;
            c.ring = true;
            c.kept = *kept;
            c.ringFile = *file;
            c.ringFileBytes = *fileBytes;
        }
        return report;
    }
    if (head != "failed" || words.size() < 2)
        return std::nullopt;
    report.kind = ReportKind::Failed;
    bool known = false;
    for (const FailureName &entry : kFailureNames) {
        if (entry.name == words[1]) {
            report.failure = entry.kind;
            known = true;
        }
    }
    if (!known)
        return std::nullopt;
    switch (report.failure) {
    case FailureKind::Device:
        return words.size() == 2 ? std::optional<Report>(report) : std::nullopt;
    case FailureKind::Output: {
        const auto error = words.size() == 3 ? parseNumber<int>(words[2], 1, kMaxErrno) : std::nullopt;
        if (!error)
            return std::nullopt;
        report.error = *error;
        return report;
    }
    case FailureKind::Open: {
        if (words.size() != 5 || (words[2] != "0" && words[2] != "1"))
            return std::nullopt;
        report.permissionDenied = words[2] == "1";
        auto first = unescapeText(words[3]);
        auto second = unescapeText(words[4]);
        if (!first || !second)
            return std::nullopt;
        report.text = std::move(*first);
        report.secondText = std::move(*second);
        return report;
    }
    default: {
        auto text = words.size() == 3 ? unescapeText(words[2]) : std::nullopt;
        if (!text)
            return std::nullopt;
        report.text = std::move(*text);
        return report;
    }
    }
}

bool countsCanFollow(const CaptureCounts &previous, const CaptureCounts &next,
    std::uint64_t fileBytes, bool afterWriteError)
{
    using savefile::kFileHeaderSize;
    using savefile::kRecordHeaderSize;
    // A ring's files are not the working file: what was captured only grows,
    // the ring keeps a part of it, and nothing is flushed to the working file.
    // Its newest file only moves on, and within one file what is flushed only grows.
    if (next.ring || previous.ring)
        return next.ring && (previous.ring || previous.written == 0) && next.written >= previous.written
            && next.kept <= next.written && next.flushedRecords == 0 && next.flushedBytes == 0
            && next.ringFile >= previous.ringFile
            && (next.ringFile != previous.ringFile || next.ringFileBytes >= previous.ringFileBytes);
    if (next.flushedRecords < previous.flushedRecords || next.flushedBytes < previous.flushedBytes
        || next.flushedRecords > next.written)
        return false;
    if (next.written < previous.written
        && (!afterWriteError || next.written < previous.flushedRecords))
        return false;
    if (next.flushedBytes > fileBytes)
        return false;
    // Nothing flushed yet is all zero; after a flush the header is in the file.
    if (next.flushedBytes != 0
        && (next.flushedBytes < kFileHeaderSize
            || (next.flushedBytes - kFileHeaderSize) / kRecordHeaderSize < next.flushedRecords))
        return false;
    if (next.flushedBytes == 0 && next.flushedRecords != 0)
        return false;
    // Sizes well below 2^63: no sum here overflows.
    const std::uint64_t room = fileBytes + kWriterBufferBytes;
    return room >= kFileHeaderSize && (room - kFileHeaderSize) / kRecordHeaderSize >= next.written;
}

// A line may arrive in pieces: feeding "ope" and then "ned\n" appends "opened" on the second call.
// Once the stream is bad, further bytes are ignored, but lines completed earlier in the same call
// stay in lines.
void ReportLineSplitter::feed(const char *data, std::size_t size, std::vector<std::string> &lines)
{
    for (std::size_t i = 0; i < size && !m_bad; ++i) {
        if (data[i] == '\n') {
            lines.push_back(std::move(m_partial));
            m_partial.clear();
        } else if (m_partial.size() == kMaxReportLine) {
            // The newline is tested first, so a line of exactly kMaxReportLine bytes is accepted
            // and only one more byte before the newline gets here.
            m_bad = true;
            m_partial.clear();
        } else {
            m_partial += data[i];
        }
    }
}

} // namespace capture::helper
