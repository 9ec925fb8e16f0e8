// Child processes of the test program, found by name in /proc.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace testsupport {

// The children of this process whose command name is `name`, in /proc's order.
inline std::vector<pid_t> childProcesses(const std::string &name)
{
    std::vector<pid_t> found;
    for (const auto &entry : std::filesystem::directory_iterator("/proc")) {
        const std::string pid = entry.path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream status(entry.path() / "status");
        std::string line;
        std::string command;
        long parent = -1;
        while (std::getline(status, line)) {
            if (line.rfind("Name:\t", 0) == 0)
                command = line.substr(6);
            else if (line.rfind("PPid:\t", 0) == 0)
                parent = std::atol(line.c_str() + 6);
        }
        if (parent == getpid() && command == name)
            found.push_back(pid_t(std::atol(pid.c_str())));
    }
    return found;
}

} // namespace testsupport
