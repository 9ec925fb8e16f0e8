// What the window and the capture helper (brindle-capture) say to each other.
//
// The window starts the helper with an argument list (helperArgumentList) and
// two descriptors: the working capture file, already open, and the write end
// of a pipe. The helper answers on that pipe with report lines, one report a
// line, words separated by one space, texts escaped so they hold no space,
// control byte or '%':
//
//   opened                                   device open, filter set, rights gone
//   counts W FR FB R KD ID                   written; flushed records, flushed
//                                            bytes; kernel received, kernel
//                                            dropped, interface dropped ("-"
//                                            for the last three while unknown)
//   counts W 0 0 R KD ID ring K N NB         with a ring: K records kept; the
//                                            newest file is number N, flushed
//                                            to its byte NB
//   write-error ERRNO                        the file failed; the capture ends
//   failed devices TEXT                      libpcap could not list devices
//   failed device                            the device is not one libpcap lists
//   failed refused TEXT                      not an Ethernet network interface (why)
//   failed open PERM PROM-TEXT PLAIN-TEXT    both opens failed (PERM 1: no rights)
//   failed filter-compile TEXT | filter-set TEXT
//   failed rights TEXT                       could not give up the capabilities
//   failed output ERRNO                      the file descriptor cannot be written
//   ended                                    the file is closed; last report
//
// Each side parses what the other sends as untrusted input: bounded lines,
// every number checked, and the counts checked against the file they count.
#pragma once

#include "capture/capture_limits.h"
#include "capture/live_device.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace capture::helper {

inline constexpr const char *kHelperProgramName = "brindle-capture";

// The helper's arguments. Every option appears exactly once.
struct HelperArguments
{
    std::string device;
    std::string filter; // may be empty: no filter
    int snapshotLength = 0;
    int bufferBytes = 0;
    int outputDescriptor = -1; // the working file, open for reading and writing
    int reportDescriptor = -1; // the report pipe's write end
    // Where the capture stops by itself; each given only when set.
    CaptureLimits limits;
    // With a ring: the working folder, where its files go.
    int ringFolderDescriptor = -1;
};

// The limits the helper accepts. A larger --buffer is taken as the largest:
// the kernel ring is locked memory, and the window never asks for more.
inline constexpr int kMaxSnapshotLength = 262144;
inline constexpr int kMaxBufferBytes = kCaptureBufferBytes;
inline constexpr int kMaxDescriptor = 1023;
inline constexpr std::size_t kMaxDeviceLength = 255;
inline constexpr std::size_t kMaxFilterLength = 4096;

// argv[1..] for the helper (argv[0], the program path, is the caller's).
std::vector<std::string> helperArgumentList(const HelperArguments &arguments);

// Parses argv[1..argc-1]. Nullopt with a reason in *error when anything is
// missing, repeated, unknown or out of range.
std::optional<HelperArguments> parseHelperArguments(
    int argc, const char *const *argv, std::string *error);

enum class ReportKind { Opened, Counts, WriteError, Failed, Ended };
enum class FailureKind { Devices, Device, Refused, Open, FilterCompile, FilterSet, Rights, Output };

struct CaptureCounts
{
    std::uint64_t written = 0;
    std::uint64_t flushedRecords = 0;
    std::uint64_t flushedBytes = 0;
    bool kernelKnown = false;
    // pcap_stats' figures: 32-bit, so a larger one is not a report.
    std::uint64_t received = 0;
    std::uint64_t kernelDropped = 0;
    std::uint64_t interfaceDropped = 0;
    // A ring: written counts what was captured, kept what its files hold;
    // nothing is flushed to the working file until the end.
    bool ring = false;
    std::uint64_t kept = 0;
    std::uint64_t ringFile = 0; // the newest file's number (from 1)
    std::uint64_t ringFileBytes = 0; // the bytes of it that end in whole records, flushed

    bool operator==(const CaptureCounts &) const = default;
};

struct Report
{
    ReportKind kind = ReportKind::Opened;
    CaptureCounts counts; // Counts
    int error = 0; // WriteError, Failed Output: an errno value, 1 to 4095
    FailureKind failure = FailureKind::Device; // Failed
    bool permissionDenied = false; // Failed Open
    std::string text; // Failed: libpcap's reason (promiscuous one for Open), Refused: why
    std::string secondText; // Failed Open: the non-promiscuous reason

    bool operator==(const Report &) const = default;
};

// A report of kind with nothing else set.
inline Report reportOf(ReportKind kind)
{
    Report report;
    report.kind = kind;
    return report;
}

// The report as one line, '\n' included.
std::string formatReport(const Report &report);
// One line without its '\n'; nullopt when it is not a well-formed report.
std::optional<Report> parseReport(std::string_view line);

// Whether next can follow previous (the counts accepted before it, all zero
// at the start) in a working file now fileBytes long. Nothing goes back,
// but the written count after a write error, when the writer takes back
// the records the failure cut off (never the flushed ones); the flushed
// bytes are in the file and hold a header per flushed record; and every
// written record, at least a record header, is in the file or the writer's
// buffer.
bool countsCanFollow(const CaptureCounts &previous, const CaptureCounts &next,
    std::uint64_t fileBytes, bool afterWriteError);

// The longest line either side writes or accepts, '\n' excluded.
inline constexpr std::size_t kMaxReportLine = 4096;

// Cuts a byte stream into lines of at most kMaxReportLine bytes. A longer
// line makes the stream bad for good.
class ReportLineSplitter
{
public:
    // Adds bytes; complete lines are appended to lines.
    void feed(const char *data, std::size_t size, std::vector<std::string> &lines);
    bool bad() const { return m_bad; }
    // Bytes after the last '\n' (a stream that ends with them ended mid-line).
    bool pending() const { return !m_partial.empty(); }

private:
    std::string m_partial;
    bool m_bad = false;
};

// Text fields on the wire: bytes below 0x21, above 0x7e and '%' as %XX.
std::string escapeText(std::string_view text);
std::optional<std::string> unescapeText(std::string_view text);

} // namespace capture::helper
