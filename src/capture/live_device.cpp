#include "capture/live_device.h"

#include <pcap/pcap.h>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace capture {

namespace {
constexpr std::size_t kWriterBufferBytes = 1024 * 1024;
} // namespace

pcap_t *openLiveDevice(const std::string &device, bool promiscuous, std::string *error)
{
    char errorBuffer[PCAP_ERRBUF_SIZE] = {};
    pcap_t *handle = pcap_create(device.c_str(), errorBuffer);
    if (!handle) {
        if (error)
            *error = errorBuffer;
        return nullptr;
    }
    pcap_set_snaplen(handle, kSnapshotLength);
    pcap_set_promisc(handle, promiscuous ? 1 : 0);
    pcap_set_timeout(handle, kReadTimeoutMs);
    pcap_set_buffer_size(handle, kCaptureBufferBytes);
    const int status = pcap_activate(handle);
    if (status < 0) {
        if (error) {
            // Some failures leave libpcap's own text empty; its status text then says why.
            const std::string reason = pcap_geterr(handle);
            *error = reason.empty() ? pcap_statustostr(status) : reason;
        }
        pcap_close(handle);
        return nullptr;
    }
    return handle;
}

pcap_dumper_t *openSavefileWriter(pcap_t *handle, const std::string &path)
{
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return nullptr;
    FILE *stream = fdopen(fd, "wb");
    if (!stream) {
        close(fd);
        return nullptr;
    }
    // Large writes keep the capture thread out of the kernel between reads.
    setvbuf(stream, nullptr, _IOFBF, kWriterBufferBytes);
    pcap_dumper_t *writer = pcap_dump_fopen(handle, stream);
    if (!writer)
        fclose(stream);
    return writer;
}

} // namespace capture
