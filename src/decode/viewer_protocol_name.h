// The name the viewer shows for an IP protocol or next-header number.
#pragma once

#include <string>

namespace decode {

// The protocol table's name; numbers without one (101 to 255) show as their
// decimal number, so the viewer still says which protocol it is.
std::string ViewerProtocolName(unsigned number);

} // namespace decode
