// Opening a capture device live with the values every capture uses.
#pragma once

#include <string>

typedef struct pcap pcap_t;

namespace capture {

inline constexpr int kSnapshotLength = 65536;
inline constexpr int kReadTimeoutMs = 1000;
// The kernel ring: with libpcap's 2 MiB default, bursts of small frames
// overflow it while the writer is busy; 64 MiB rides them out.
inline constexpr int kCaptureBufferBytes = 64 * 1024 * 1024;

struct LiveOpenError
{
    std::string text; // libpcap's reason
    bool permissionDenied = false; // the process lacks the capture rights
};

// Opens device for live capture; its descriptor is not inherited by programs
// the process starts. Null on failure, with the reason in *error.
pcap_t *openLiveDevice(const std::string &device, bool promiscuous, LiveOpenError *error,
    int snapshotLength = kSnapshotLength, int bufferBytes = kCaptureBufferBytes);

} // namespace capture
