/*
 * Gives up the process's capabilities through kernel calls and reads the effective set back from
 * procfs as a separate check. The drop ends at the first failing step, and steps already done stay
 * in force. It has to follow the work that needs the rights: openFilteredDevice opens the device
 * and sets the filter first, then accepts only a set that reads back as zero.
 */
#include "capture/helper/capability_drop.h"

#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <sstream>

namespace capture::helper {

bool dropAllCapabilities(std::string *error)
{
    // The kernel offers no way to clear this flag again, and child processes inherit it.
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) {
        *error = std::string("no_new_privs: ") + std::strerror(errno);
        return false;
    }
    // Ambient capabilities need kernel 4.3; EINVAL before that means there are none.
    if (prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0) != 0 && errno != EINVAL) {
        *error = std::string("ambient: ") + std::strerror(errno);
        return false;
    }
    __user_cap_header_struct header {};
    header.version = _LINUX_CAPABILITY_VERSION_3;
    header.pid = 0;
    // Version 3 splits each 64-bit set over two 32-bit entries, so zeroing both clears all three
    // sets. The call acts on the calling thread only; threads already running would keep theirs.
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] {};
    if (syscall(SYS_capset, &header, data) != 0) {
        *error = std::string("capset: ") + std::strerror(errno);
        return false;
    }
    return true;
}

std::optional<std::uint64_t> effectiveCapabilities(std::string_view statusText)
{
    constexpr std::string_view kKey = "CapEff:";
    std::size_t at = 0;
    while (at < statusText.size()) {
        std::size_t end = statusText.find('\n', at);
        if (end == std::string_view::npos)
            end = statusText.size();
        std::string_view line = statusText.substr(at, end - at);
        at = end + 1;
        if (line.substr(0, kKey.size()) != kKey)
            continue;
        line.remove_prefix(kKey.size());
        while (!line.empty() && (line.front() == '\t' || line.front() == ' '))
            line.remove_prefix(1);
        // Sixteen hexadecimal digits fill 64 bits, so a longer field is refused like an empty one.
        if (line.empty() || line.size() > 16)
            return std::nullopt;
        std::uint64_t value = 0;
        const auto [stop, problem] = std::from_chars(line.data(), line.data() + line.size(), value, 16);
        // The whole field must be consumed: "0x0" stops at the x and gives nullopt, not a
        // misleading 0.
        if (problem != std::errc() || stop != line.data() + line.size())
            return std::nullopt;
        return value;
    }
    return std::nullopt;
}

std::optional<std::uint64_t> effectiveCapabilitiesOf(int pid)
{
    const std::string path
        = pid == 0 ? std::string("/proc/self/status") : "/proc/" + std::to_string(pid) + "/status";
    std::ifstream in(path);
    if (!in)
        return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return effectiveCapabilities(text.str());
}

} // namespace capture::helper
