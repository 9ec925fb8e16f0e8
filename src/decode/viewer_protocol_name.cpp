/*
 * Looks the number up in the protocol table, falling back to its decimal digits.
 */
#include "decode/viewer_protocol_name.h"

#include "decode/name_tables.h"

namespace decode {

std::string ViewerProtocolName(unsigned number)
{
    if (const char *name = IpProtocolName(number))
        return name;
    return std::to_string(number);
}

} // namespace decode
