// Helpers for the capture file and export tests: a table of rows, a small
// tmpfs for real disk-full and read-only faults, and file listings.
#pragma once

#include "files/row_source.h"
#include "support/pcap_builder.h"
#include "support/small_tmpfs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace filestest {

// Holds the table in memory. Lookups go through at(), so a row shorter than headers throws
// std::out_of_range when its missing cell is read, as does a negative index, which becomes a huge
// one in the cast.
struct TableRows : files::RowSource
{
    std::vector<std::string> headers;
    std::vector<std::vector<std::string>> rows;

    int columnCount() const override { return int(headers.size()); }
    int rowCount() const override { return int(rows.size()); }
    std::string headerText(int column) const override { return headers.at(std::size_t(column)); }
    // Replaces whatever out held, so a caller can pass the same string for cell after cell.
    void cellText(int row, int column, std::string &out) const override
    {
        out = rows.at(std::size_t(row)).at(std::size_t(column));
    }
};

// Rows used with these captions need six cells in this order.
inline std::vector<std::string> eventListHeaders()
{
    return { "No.", "Timestamp (bytes in packet)", "Source IPv4/IPv6 (or mac)",
             "Dest IPv4/IPv6 (or mac)", "Protocol", "Comments" };
}

using testsupport::SmallTmpfs;

// A macro because GTEST_SKIP returns from the function it stands in: in a helper function it would
// leave the helper and let the test run on. Use it directly in the test body, before the first
// step that needs the mount.
#define FILES_REQUIRE_TMPFS(fs)                                                                    \
    do {                                                                                           \
        if (!(fs).mounted())                                                                       \
            GTEST_SKIP() << "real disk fault not made: " << (fs).skipReason();                     \
    } while (0)

// Fills the file system holding folder until it reports that it is full.
inline void fillUp(const std::string &folder)
{
    const std::string path = folder + "/filler";
    FILE *f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    // Without a buffer a write that does not fit shows up in the count fwrite returns. With one it
    // might not show until a later flush.
    std::setvbuf(f, nullptr, _IONBF, 0);
    const std::vector<char> block(4096, 'x');
    // Stops at the first short write and has no other limit, so folder must lie on a small file
    // system.
    while (std::fwrite(block.data(), 1, block.size(), f) == block.size()) { }
    std::fclose(f);
}

inline std::vector<std::string> namesIn(const std::string &folder)
{
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // A directory is listed in no set order, so the names are sorted to compare with a fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

inline std::string textOf(const std::vector<std::uint8_t> &bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

// The command runs through the shell. A command that cannot be run and one that prints nothing
// both give an empty string, and the exit status is dropped.
inline std::string commandOutput(const std::string &command)
{
    std::string output;
    FILE *pipe = popen(command.c_str(), "r");
    if (!pipe)
        return output;
    char buffer[4096];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, got);
    pclose(pipe);
    return output;
}

inline bool tsharkInstalled()
{
    return std::system("command -v tshark >/dev/null 2>&1") == 0;
}

// One line per packet: epoch time, link encapsulation, wire and stored length.
inline std::string tsharkSummary(const std::string &path, int frameNumber = 0)
{
    // The path stands in single quotes, so it must not contain one itself.
    std::string command = "tshark -r '" + path
            + "' -T fields -e frame.time_epoch -e frame.encap_type -e frame.len -e frame.cap_len";
    // Frames are numbered from 1, which leaves 0 free to mean all packets.
    if (frameNumber > 0)
        command += " -Y frame.number==" + std::to_string(frameNumber);
    return commandOutput(command + " 2>/dev/null");
}

} // namespace filestest
