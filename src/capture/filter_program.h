// A filter expression in the capture filter language, compiled once for a
// capture's link type and snapshot length on a handle that reads nothing,
// then run on each packet's record. Compiling is not safe from two threads
// at once and runs under a lock; running is, and each worker of a pass keeps
// its own copy of the instructions (FilterProgram::Matcher).
#pragma once

#include "decode/packet_record.h"

#include <pcap/pcap.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace capture {

class CaptureFile;

class FilterProgram
{
public:
    // The snapshot length libpcap reads a file with: the header's, or the
    // largest it takes where the header says 0 or more than that.
    static std::uint32_t effectiveSnapLength(std::uint32_t fileSnapLength);

    // Compiles expression (optimised, netmask 0 as for a file, so that
    // "ip broadcast" compiles) for linkType and snapLength; null with
    // libpcap's reason in *error when it does not compile.
    static std::shared_ptr<const FilterProgram> compile(
        const std::string &expression, int linkType, std::uint32_t snapLength, std::string *error);
    // The same for the records of file.
    static std::shared_ptr<const FilterProgram> compileFor(
        const std::string &expression, const CaptureFile &file, std::string *error);

    const std::string &expression() const { return m_expression; }
    std::size_t instructionCount() const { return m_instructions.size(); }

    // One worker's copy of the program; one per thread.
    class Matcher
    {
    public:
        explicit Matcher(const FilterProgram &program);
        Matcher(const Matcher &other);
        Matcher &operator=(const Matcher &) = delete;
        // Whether the packet passes: the program reads the record's captured
        // bytes only, and takes its wire length for "len".
        bool matches(const decode::PacketRecord &record) const;

    private:
        std::vector<bpf_insn> m_instructions;
        bpf_program m_program {};
    };

private:
    FilterProgram() = default;
    std::string m_expression;
    std::vector<bpf_insn> m_instructions;
};

} // namespace capture
