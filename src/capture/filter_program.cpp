#include "capture/filter_program.h"

#include "capture/capture_file.h"

#include <pcap/pcap.h>

#include <cstdio>
#include <cstring>
#include <mutex>

namespace capture {

namespace {
// libpcap's own bound on a savefile's snapshot length.
constexpr std::uint32_t kLargestSnapLength = 262144;

// The compiler keeps global state in some libpcap versions.
std::mutex &compileLock()
{
    static std::mutex lock;
    return lock;
}
} // namespace

std::uint32_t FilterProgram::effectiveSnapLength(std::uint32_t fileSnapLength)
{
    return fileSnapLength == 0 || fileSnapLength > kLargestSnapLength ? kLargestSnapLength
                                                                      : fileSnapLength;
}

std::shared_ptr<const FilterProgram> FilterProgram::compile(
    const std::string &expression, int linkType, std::uint32_t snapLength, std::string *error)
{
    const std::lock_guard<std::mutex> locked(compileLock());
    pcap_t *dead = pcap_open_dead(linkType, int(effectiveSnapLength(snapLength)));
    if (!dead) {
        if (error)
            *error = "cannot make a handle for this link type";
        return nullptr;
    }
    bpf_program program {};
    if (pcap_compile(dead, &program, expression.c_str(), 1, 0) < 0) {
        if (error)
            *error = pcap_geterr(dead);
        pcap_close(dead);
        return nullptr;
    }
    std::shared_ptr<FilterProgram> compiled(new FilterProgram);
    compiled->m_expression = expression;
    compiled->m_instructions.assign(program.bf_insns, program.bf_insns + program.bf_len);
    pcap_freecode(&program);
    pcap_close(dead);
    return compiled;
}

std::shared_ptr<const FilterProgram> FilterProgram::compileFor(
    const std::string &expression, const CaptureFile &file, std::string *error)
{
    int linkType = file.linkType();
    std::uint32_t snapLength = file.snapLength();
    if (file.isClassicSavefile()) {
        // A savefile stores a link-layer type, the compiler takes a
        // data-link type: they differ for a few (raw IP is 101 in a file).
        // libpcap's own reading of the header gives both as tcpdump sees them.
        std::uint8_t header[24];
        std::memcpy(header, file.fileHeader(), sizeof header);
        char errbuf[PCAP_ERRBUF_SIZE] = {};
        if (FILE *stream = fmemopen(header, sizeof header, "rb")) {
            if (pcap_t *reading = pcap_fopen_offline(stream, errbuf)) {
                linkType = pcap_datalink(reading);
                snapLength = std::uint32_t(pcap_snapshot(reading));
                pcap_close(reading); // closes the stream
            } else {
                std::fclose(stream);
            }
        }
    }
    return compile(expression, linkType, snapLength, error);
}

FilterProgram::Matcher::Matcher(const FilterProgram &program)
    : m_instructions(program.m_instructions)
{
    m_program.bf_len = unsigned(m_instructions.size());
    m_program.bf_insns = m_instructions.data();
}

FilterProgram::Matcher::Matcher(const Matcher &other)
    : m_instructions(other.m_instructions)
{
    m_program.bf_len = unsigned(m_instructions.size());
    m_program.bf_insns = m_instructions.data();
}

bool FilterProgram::Matcher::matches(const decode::PacketRecord &record) const
{
    pcap_pkthdr header {};
    header.caplen = record.capturedLength;
    header.len = record.wireLength;
    // The interpreter checks every load against caplen: no byte past the record is read.
    return pcap_offline_filter(&m_program, &header, record.bytes) != 0;
}

} // namespace capture
