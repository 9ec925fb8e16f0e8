// Captures whose frames the decoders cannot read are refused before they are
// shown: every row would be made of the wrong bytes.
#pragma once

#include <optional>
#include <string>

namespace files {

// "link type IEEE802_11 (105) is not supported." for a DLT value the
// decoders do not read; nullopt for one they do.
std::optional<std::string> linkTypeRefusal(int dlt);

} // namespace files
