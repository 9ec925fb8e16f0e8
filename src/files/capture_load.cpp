#include "files/capture_load.h"

#include "capture/capture_file.h"
#include "capture/job_progress.h"
#include "files/capture_file_commands.h"
#include "files/checked_file.h"
#include "files/displayed_packets.h"
#include "files/file_error.h"
#include "files/file_messages.h"
#include "files/link_type_refusal.h"
#include "files/path_names.h"
#include "files/shell_copy.h"

#include <pcap/pcap.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace files {

namespace {
// Often enough that a cancel is seen in time while the records come from the
// disk (a few megabytes), rarely enough to cost nothing.
constexpr std::uint64_t kProgressEveryPackets = 1 << 12;
constexpr std::uint32_t kClassicMagics[] = { 0xa1b2c3d4, 0xa1b23c4d, 0xd4c3b2a1, 0x4d3cb2a1 };

Notice cannotLoad(const std::string &reason)
{
    return Notice { messages::kCannotLoadPrefix + reason, NoticeIcon::Error, true };
}

// libpcap's verdict on the file open at fd: empty when it reads it and its
// link type is one the list decodes, else the reason.
std::string captureLibraryRefusal(int fd)
{
    const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    FILE *stream = copy >= 0 ? ::fdopen(copy, "rb") : nullptr;
    if (!stream) {
        if (copy >= 0)
            ::close(copy);
        return fileErrorText(errno);
    }
    char error[PCAP_ERRBUF_SIZE] = {};
    pcap_t *handle = pcap_fopen_offline(stream, error);
    if (!handle) {
        std::fclose(stream);
        return error[0] ? std::string(error) : std::string(messages::kUnknownDiskError);
    }
    const std::optional<std::string> linkRefusal = linkTypeRefusal(pcap_datalink(handle));
    pcap_close(handle); // closes stream
    return linkRefusal.value_or(std::string());
}

bool isClassicVersion2(const std::string &path)
{
    std::uint8_t header[24];
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    const bool read = ::pread(fd, header, sizeof header, 0) == ssize_t(sizeof header);
    ::close(fd);
    if (!read)
        return false;
    std::uint32_t magic;
    std::memcpy(&magic, header, 4);
    for (std::uint32_t classic : kClassicMagics) {
        if (magic == classic) {
            const bool swapped = classic == kClassicMagics[2] || classic == kClassicMagics[3];
            const int major = swapped ? header[1] | header[0] << 8 : header[0] | header[1] << 8;
            return major == 2;
        }
    }
    return false;
}

// Counts the packets of the (staged, private) copy as the event list will
// read them; false when cancelled.
bool countReadablePackets(const std::string &path, std::uint64_t size, PreparedLoad &load,
                          capture::JobProgress *progress)
{
    if (isClassicVersion2(path)) {
        std::string error;
        const auto file = capture::CaptureFile::open(path, &error);
        if (!file) {
            load.damaged = true;
            return true;
        }
        // Read in sequence, not through the mapping: several times faster on a large file.
        capture::SequentialReader reader(*file);
        std::uint64_t offset = file->firstRecordOffset();
        std::uint64_t reported = 0;
        for (std::uint64_t after; (after = reader.stepOver(offset)) != 0; offset = after) {
            if (++load.readablePackets % kProgressEveryPackets == 0) {
                if (capture::cancelRequested(progress))
                    return false;
                // Added, not set: the digest may be reporting at the same time.
                if (progress)
                    progress->addDone(offset - reported);
                reported = offset;
            }
        }
        load.damaged = offset != size;
        return true;
    }
    char error[PCAP_ERRBUF_SIZE] = {};
    pcap_t *handle = pcap_open_offline(path.c_str(), error);
    if (!handle) {
        load.damaged = true;
        return true;
    }
    pcap_pkthdr *header = nullptr;
    const u_char *data = nullptr;
    int result;
    while ((result = pcap_next_ex(handle, &header, &data)) >= 0) {
        if (++load.readablePackets % kProgressEveryPackets == 0 && capture::cancelRequested(progress)) {
            pcap_close(handle);
            return false;
        }
    }
    pcap_close(handle);
    load.damaged = result != PCAP_ERROR_BREAK;
    return true;
}
} // namespace

std::optional<Notice> outsideFileRefusal(const std::string &path)
{
    if (const auto refusal = loadExtensionRefusal(path))
        return refusal;
    struct stat st {};
    if (path.empty() || path.front() != '/')
        return cannotLoad(fileErrorText(ENOENT));
    if (::stat(path.c_str(), &st) != 0)
        return cannotLoad(fileErrorText(errno));
    if (!S_ISREG(st.st_mode))
        return cannotLoad(S_ISDIR(st.st_mode) ? fileErrorText(EISDIR) : std::string(messages::kNotARegularFile));
    return std::nullopt;
}

PreparedLoad prepareLoad(const std::string &chosenPath, const FilePlace &workingCapture,
                         capture::JobProgress *progress)
{
    PreparedLoad load;
    int in = -1;
    std::uint64_t size = 0;
    if (const int error = openRegularForReading(chosenPath, in, size)) {
        load.outcome.add(cannotLoad(error == EINVAL ? messages::kNotARegularFile : fileErrorText(error)));
        return load;
    }
    // Look before replacing anything: a file the capture library can't read
    // leaves the working file and the list as they are.
    const std::string refusal = captureLibraryRefusal(in);
    if (refusal.empty() && ::lseek(in, 0, SEEK_SET) != 0)
        load.outcome.add(cannotLoad(fileErrorText(errno)));
    else if (!refusal.empty())
        load.outcome.add(cannotLoad(refusal));
    if (!load.outcome.notices.empty()) {
        ::close(in);
        return load;
    }

    // Three readers of the one descriptor at once, as the source is in the
    // page cache: the kernel copies it; a second thread counts the packets the
    // list will read; a third, when a signature stands beside the file,
    // computes its digest (the hashing costs far more than the copy).
    const auto signaturePath = SignatureFilePath(chosenPath);
    const auto stated = signaturePath ? readSignature(*signaturePath) : std::nullopt;
    if (progress)
        progress->setTotal(stated ? 2 * size : size); // the count and the digest; the copy adds its share
    std::string digest;
    DigestStatus digestStatus = DigestStatus::Cancelled;
    std::jthread hasher;
    if (stated)
        hasher = std::jthread([&] { digestStatus = md5HexOfDescriptor(in, digest, progress); });
    bool counted = false;
    std::jthread counter([&] {
        counted = countReadablePackets("/proc/self/fd/" + std::to_string(in), size, load, progress);
    });
    auto staged = std::make_shared<CheckedFile>();
    const int error = stageCopyFrom(in, size, workingCapture, *staged, progress);
    counter.join();
    if (hasher.joinable())
        hasher.join();
    ::close(in);
    if (error == ECANCELED || capture::cancelRequested(progress))
        return load;
    if (error) {
        load.outcome.add(copyFailedNotice(chosenPath, workingCapture.shown, error));
        return load;
    }
    if (!counted)
        return load;
    // A digest that could not be computed does not vouch for the file either.
    if (stated)
        load.signatureMismatch = digestStatus != DigestStatus::Done || digest != *stated;
    load.staged = std::move(staged);
    load.outcome.ok = true;
    return load;
}

Outcome commitLoad(PreparedLoad &prepared)
{
    Outcome outcome;
    if (!prepared.staged)
        return outcome;
    if (const int error = prepared.staged->commit()) {
        outcome.add(ReportFileError(error));
        prepared.outcome.ok = false;
    } else {
        outcome.ok = true;
    }
    prepared.replaced = prepared.staged->takeReplaced();
    prepared.staged.reset();
    return outcome;
}

std::vector<Notice> loadedFileNotices(const PreparedLoad &prepared)
{
    std::vector<Notice> notices;
    if (!prepared.outcome.ok)
        return notices;
    if (prepared.damaged)
        notices.push_back(plainNotice(messages::loadDamagedText(prepared.readablePackets)));
    if (prepared.signatureMismatch)
        notices.push_back(plainNotice(messages::kSignatureMismatch));
    return notices;
}

namespace {
// Writes the capture file beside target (through stage, which gets the staged
// file and what to run while the disk takes it) and stages its signature.
using StageCapture = std::function<int(const std::string &target, CheckedFile &staged,
                                       const std::function<void()> &whileWritingOut)>;
PreparedSave prepareSave(const std::string &sourcePath, const std::string &chosenPath, const StageCapture &stage,
                         capture::JobProgress *progress)
{
    PreparedSave save;
    save.target = saveAsTargetPath(chosenPath);
    auto staged = std::make_shared<CheckedFile>();
    // The signature covers the bytes as stored: the copy is read back, while
    // the disk takes it.
    Outcome signature;
    const auto signTheCopy
        = [&] { signature = stageSignature(save.target, staged->temporaryPath(), save.signature, progress); };
    const int error = stage(save.target, *staged, signTheCopy);
    if (error || capture::cancelRequested(progress)) {
        save.signature = {}; // no capture, so no signature for it
        if (error && error != ECANCELED)
            save.outcome.add(copyFailedNotice(sourcePath, save.target, error));
        return save;
    }
    save.outcome.append(signature);
    save.staged = std::move(staged);
    save.outcome.ok = true;
    return save;
}
} // namespace

PreparedSave prepareSaveAs(const FilePlace &workingCapture, const std::string &chosenPath,
                           capture::JobProgress *progress)
{
    return prepareSave(
        workingCapture.shown, chosenPath,
        [&](const std::string &target, CheckedFile &staged, const std::function<void()> &whileWritingOut) {
            return stageCopy(workingCapture, target, staged, progress, whileWritingOut);
        },
        progress);
}

PreparedSave prepareSaveDisplayed(const capture::CaptureFile *file, std::span<const std::uint64_t> offsets,
                                  std::span<const std::uint32_t> packets, const std::string &sourcePath,
                                  const std::string &chosenPath, capture::JobProgress *progress)
{
    return prepareSave(
        sourcePath, chosenPath,
        [&](const std::string &target, CheckedFile &staged, const std::function<void()> &whileWritingOut) {
            // No capture behind the list (after Clear): nothing to save, as
            // Save As finds no working capture file.
            if (!file)
                return ENOENT;
            return stageWrite(
                target, staged,
                [&](CheckedFile &out) { return writeDisplayedPackets(*file, offsets, packets, out, progress); },
                progress, whileWritingOut);
        },
        progress);
}

Outcome commitSaveAs(PreparedSave &prepared)
{
    Outcome outcome;
    if (!prepared.staged)
        return outcome;
    const int error = prepared.staged->commit();
    prepared.replaced = prepared.staged->takeReplaced();
    prepared.staged.reset();
    if (error) {
        // The capture is not in place: neither is a signature for it.
        prepared.signature = {};
        outcome.add(ReportFileError(error));
        return outcome;
    }
    outcome = commitSignature(prepared.signature);
    return outcome;
}

} // namespace files
