#include "files/signature_file.h"

#include "capture/job_progress.h"
#include "files/checked_file.h"
#include "files/file_error.h"
#include "files/file_messages.h"
#include "files/path_names.h"

#include <QByteArray>
#include <QCryptographicHash>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace files {

namespace {
// The digest takes the file 4096 bytes at a time; those reads are served from
// a larger buffer, as a buffered file would, since a system call per 4 KiB
// costs more than the hashing on a large capture.
constexpr std::size_t kReadBlock = 4096;
constexpr std::size_t kFileBuffer = 16 * kReadBlock;
constexpr std::size_t kDigestDigits = 32;
// Room for the digits and a line end or some spaces that an editor may add.
constexpr std::size_t kSignatureReadLimit = 256;

bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
} // namespace

DigestStatus md5HexOfFile(const std::string &path, std::string &hex, capture::JobProgress *progress)
{
    int fd;
    do {
        // Non-blocking: a FIFO at path is refused, not waited on.
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return DigestStatus::OpenFailed;
    struct stat st {};
    // A folder opens and then fails to read, as the read error says.
    if (fstat(fd, &st) != 0 || !(S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)) || fcntl(fd, F_SETFL, 0) != 0) {
        ::close(fd);
        return DigestStatus::OpenFailed;
    }
    if (progress)
        progress->setTotal(progress->total() + std::uint64_t(st.st_size));
    const DigestStatus status = md5HexOfDescriptor(fd, hex, progress);
    ::close(fd);
    return status;
}

DigestStatus md5HexOfDescriptor(int fd, std::string &hex, capture::JobProgress *progress)
{
    QCryptographicHash hash(QCryptographicHash::Md5);
    static thread_local char buffer[kFileBuffer];
    off_t at = 0;
    for (;;) {
        if (capture::cancelRequested(progress))
            return DigestStatus::Cancelled;
        const ssize_t got = ::pread(fd, buffer, sizeof buffer, at);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return DigestStatus::ReadFailed;
        if (got == 0)
            break;
        at += got;
        for (ssize_t block = 0; block < got; block += ssize_t(kReadBlock))
            hash.addData(QByteArrayView(buffer + block, std::min<ssize_t>(ssize_t(kReadBlock), got - block)));
        if (progress)
            progress->addDone(std::uint64_t(got));
    }
    hex = hash.result().toHex().toStdString();
    return DigestStatus::Done;
}

Outcome stageSignature(const std::string &capturePath, const std::string &hashedPath, StagedSignature &staged,
                       capture::JobProgress *progress)
{
    Outcome outcome;
    staged = {};
    const auto signaturePath = SignatureFilePath(capturePath);
    if (!signaturePath) {
        outcome.add(plainNotice(messages::kSignatureNoExtension));
        return outcome;
    }
    staged.path = *signaturePath;
    std::string hex;
    switch (md5HexOfFile(hashedPath, hex, progress)) {
    case DigestStatus::OpenFailed:
        outcome.add(plainNotice(messages::kSignatureOpenInput));
        return outcome;
    case DigestStatus::ReadFailed:
        staged.removeStale = true;
        outcome.add(plainNotice(messages::kSignatureReadInput));
        return outcome;
    case DigestStatus::Cancelled:
        return outcome;
    case DigestStatus::Done:
        break;
    }

    // From here on the capture is hashed: whatever fails, an older signature must go.
    staged.removeStale = true;
    auto file = std::make_shared<CheckedFile>();
    if (file->createTemporaryBeside(*signaturePath)) {
        outcome.add(plainNotice(messages::kSignatureCreate));
        return outcome;
    }
    int error = file->write(hex);
    if (!error)
        error = file->finishWriting();
    if (error) {
        file->abort();
        outcome.add(ReportFileError(error));
        return outcome;
    }
    staged.file = std::move(file);
    outcome.ok = true;
    return outcome;
}

Outcome commitSignature(StagedSignature &staged)
{
    Outcome outcome;
    if (!staged.file) {
        if (staged.removeStale && !staged.path.empty())
            ::unlink(staged.path.c_str());
        return outcome;
    }
    // A name the new file can't be put in place of is one it can't be created under.
    if (staged.file->commit()) {
        ::unlink(staged.path.c_str());
        outcome.add(plainNotice(messages::kSignatureCreate));
    } else {
        outcome.ok = true;
    }
    staged.file.reset();
    return outcome;
}

Outcome CreateSignatureFile(const std::string &capturePath)
{
    StagedSignature staged;
    Outcome outcome = stageSignature(capturePath, capturePath, staged);
    const Outcome committed = commitSignature(staged);
    outcome.append(committed);
    outcome.ok = outcome.ok && committed.ok;
    return outcome;
}

std::optional<std::string> readSignature(const std::string &signaturePath)
{
    int fd;
    do {
        fd = ::open(signaturePath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return std::nullopt;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    char text[kSignatureReadLimit];
    ssize_t got;
    do {
        got = ::read(fd, text, sizeof text);
    } while (got < 0 && errno == EINTR);
    ::close(fd);
    if (got < 0)
        return std::nullopt;
    std::string stated(text, std::size_t(got));
    // The 32 digits, then at most white space (a line end an editor added).
    const bool digest = stated.size() >= kDigestDigits
        && std::all_of(stated.begin(), stated.begin() + kDigestDigits, isHexDigit)
        && std::all_of(stated.begin() + kDigestDigits, stated.end(),
                       [](char c) { return c == '\n' || c == '\r' || c == ' ' || c == '\t'; });
    if (!digest)
        return stated;
    stated.resize(kDigestDigits);
    std::transform(stated.begin(), stated.end(), stated.begin(),
                   [](char c) { return c >= 'A' && c <= 'F' ? char(c - 'A' + 'a') : c; });
    return stated;
}

} // namespace files
