// Comparing with the peers' text output (tshark -T fields, our own CLI):
// fields split as they are printed, and our list's cell of a record.
#pragma once

#include "decode/event_row.h"
#include "decode/packet_record.h"

#include <string>
#include <vector>

namespace testsupport {

// The parts of text between separators, an empty one kept wherever two
// separators meet or one ends the text.
inline std::vector<std::string> splitFields(const std::string &text, char separator = '\t')
{
    std::vector<std::string> parts;
    for (std::string::size_type start = 0;;) {
        const auto end = text.find(separator, start);
        parts.push_back(text.substr(start, end - start));
        if (end == std::string::npos)
            return parts;
        start = end + 1;
    }
}

// The event list's text for column of record (the first row).
inline std::string cellOf(const decode::PacketRecord &record, decode::EventColumn column)
{
    std::string out;
    decode::appendEventCell(out, column, record, 0);
    return out;
}

} // namespace testsupport
