#include "files/signature_file.h"

#include "files/checked_file.h"
#include "files/file_error.h"
#include "files/file_messages.h"
#include "files/path_names.h"

#include <QByteArray>
#include <QCryptographicHash>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace files {

namespace {
// The digest takes the file 4096 bytes at a time; those reads are served from
// a larger buffer, as a buffered file would, since a system call per 4 KiB
// costs more than the hashing on a large capture.
constexpr std::size_t kReadBlock = 4096;
constexpr std::size_t kFileBuffer = 16 * kReadBlock;

enum class DigestStatus { Done, OpenFailed, ReadFailed };

DigestStatus md5Hex(const std::string &path, QByteArray &hex)
{
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return DigestStatus::OpenFailed;
    QCryptographicHash hash(QCryptographicHash::Md5);
    static thread_local char buffer[kFileBuffer];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            ::close(fd);
            return DigestStatus::ReadFailed;
        }
        if (got == 0)
            break;
        for (ssize_t at = 0; at < got; at += ssize_t(kReadBlock))
            hash.addData(QByteArrayView(buffer + at, std::min<ssize_t>(ssize_t(kReadBlock), got - at)));
    }
    ::close(fd);
    hex = hash.result().toHex();
    return DigestStatus::Done;
}
} // namespace

Outcome CreateSignatureFile(const std::string &capturePath)
{
    Outcome outcome;
    const auto signaturePath = SignatureFilePath(capturePath);
    if (!signaturePath) {
        outcome.add(plainNotice(messages::kSignatureNoExtension));
        return outcome;
    }
    QByteArray hex;
    switch (md5Hex(capturePath, hex)) {
    case DigestStatus::OpenFailed:
        outcome.add(plainNotice(messages::kSignatureOpenInput));
        return outcome;
    case DigestStatus::ReadFailed:
        // The capture file may just have been replaced: an older signature
        // beside it would now vouch for the wrong bytes.
        ::unlink(signaturePath->c_str());
        outcome.add(plainNotice(messages::kSignatureReadInput));
        return outcome;
    case DigestStatus::Done:
        break;
    }

    CheckedFile signature;
    if (signature.createReplacing(*signaturePath)) {
        outcome.add(plainNotice(messages::kSignatureCreate));
        return outcome;
    }
    int error = signature.write(hex.constData(), std::size_t(hex.size()));
    if (error)
        signature.abort();
    else
        error = signature.close();
    if (error) {
        // An empty or cut signature file must not stay behind.
        ::unlink(signaturePath->c_str());
        outcome.add(ReportFileError(error));
        return outcome;
    }
    outcome.ok = true;
    return outcome;
}

} // namespace files
