// Opening a capture device live and the savefile writer on the working
// capture file, with the values every capture uses.
#pragma once

#include <string>

typedef struct pcap pcap_t;
typedef struct pcap_dumper pcap_dumper_t;

namespace capture {

inline constexpr int kSnapshotLength = 65536;
inline constexpr int kReadTimeoutMs = 1000;
// The kernel ring: with libpcap's 2 MiB default, bursts of small frames
// overflow it while the writer is busy; 64 MiB rides them out.
inline constexpr int kCaptureBufferBytes = 64 * 1024 * 1024;

// Opens device for live capture. Null on failure, with libpcap's reason in *error.
pcap_t *openLiveDevice(const std::string &device, bool promiscuous, std::string *error);

// Opens the savefile writer for handle's link type on path, creating or
// emptying the file with mode 0600. A symbolic link at path is refused, so the
// capture never writes through a link someone else planted. Null on failure.
pcap_dumper_t *openSavefileWriter(pcap_t *handle, const std::string &path);

} // namespace capture
