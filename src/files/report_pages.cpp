#include "files/report_pages.h"

#include "files/checked_file.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace files {

namespace {
constexpr std::string_view kPageExtension = ".html";

// The folder part of a place's name or path ("" or ending in '/') and its
// file name.
std::pair<std::string, std::string> splitName(const std::string &name)
{
    const std::size_t slash = name.rfind('/');
    if (slash == std::string::npos)
        return { std::string(), name };
    return { name.substr(0, slash + 1), name.substr(slash + 1) };
}

// "pkttmp.html" -> "pkttmp"
std::string stemOf(const std::string &fileName)
{
    const std::string_view name = fileName;
    if (name.size() > kPageExtension.size() && name.ends_with(kPageExtension))
        return std::string(name.substr(0, name.size() - kPageExtension.size()));
    return fileName;
}

// Whether name is a further page of the report whose stem is stem: the
// stem, '-', a number from 2 without leading zeros, the extension.
bool isFurtherPage(std::string_view name, const std::string &stem)
{
    if (!name.starts_with(stem) || !name.ends_with(kPageExtension))
        return false;
    name.remove_prefix(stem.size());
    name.remove_suffix(kPageExtension.size());
    if (name.size() < 2 || name[0] != '-' || name[1] == '0')
        return false;
    for (const char c : name.substr(1)) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

// The folder of report, opened anew for reading its entries; -1 when it can't be.
int openFolderOf(const FilePlace &report)
{
    const std::string folder = splitName(report.name).first;
    const std::string relative = folder.empty() ? std::string(".") : folder;
    return ::openat(report.folder, relative.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}
} // namespace

int reportPageCount(int rows, int pageRows)
{
    if (rows <= pageRows || pageRows <= 0)
        return 1;
    return int((std::int64_t(rows) + pageRows - 1) / pageRows);
}

std::string reportPageFileName(const FilePlace &report, int page)
{
    const std::string fileName = splitName(report.name).second;
    if (page <= 1)
        return fileName;
    return stemOf(fileName) + "-" + std::to_string(page) + std::string(kPageExtension);
}

FilePlace reportPagePlace(const FilePlace &report, int page)
{
    if (page <= 1)
        return report;
    const std::string fileName = reportPageFileName(report, page);
    const std::string name = splitName(report.name).first + fileName;
    const std::string shown = splitName(report.shown).first + fileName;
    return report.inFolder() ? FilePlace(report.folder, name, shown) : FilePlace(name);
}

void removeFurtherReportPages(const FilePlace &report)
{
    const int folder = openFolderOf(report);
    if (folder < 0)
        return;
    DIR *entries = ::fdopendir(folder);
    if (!entries) {
        ::close(folder);
        return;
    }
    const std::string stem = stemOf(splitName(report.name).second);
    std::vector<std::string> pages;
    while (const dirent *entry = ::readdir(entries)) {
        if (isFurtherPage(entry->d_name, stem))
            pages.emplace_back(entry->d_name);
    }
    // Held open, a page outlives its name: the unlinks return at once and
    // the last closes, on a thread of their own, free the blocks.
    std::vector<std::shared_ptr<const HeldFile>> held;
    for (const std::string &page : pages) {
        const int fd
            = ::openat(folder, page.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0)
            held.push_back(std::make_shared<const HeldFile>(fd));
        ::unlinkat(folder, page.c_str(), 0);
    }
    ::closedir(entries);
    if (held.empty())
        return;
    try {
        std::thread([held = std::move(held)]() mutable { held.clear(); }).detach();
    } catch (const std::system_error &) { }
}

void removeReportPages(const FilePlace &report)
{
    removeFurtherReportPages(report);
    removeInBackground(report);
}

} // namespace files
