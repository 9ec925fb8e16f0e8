// Giving up every capability for good, and checking that it is gone.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace capture::helper {

// Empties the effective, permitted and inheritable sets and the ambient set,
// and forbids gaining any back through a later exec. False with the reason
// in *error when any step fails.
bool dropAllCapabilities(std::string *error);

// The effective set ("CapEff:") from the text of /proc/PID/status; nullopt
// when the line is missing or not a hexadecimal number.
std::optional<std::uint64_t> effectiveCapabilities(std::string_view statusText);

// The same for a running process (0 or the caller's pid: this process).
std::optional<std::uint64_t> effectiveCapabilitiesOf(int pid);

} // namespace capture::helper
