#include "cli_input.h"

#include "files/file_messages.h"
#include "files/link_type_refusal.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

void printCliError(const std::string &message)
{
    const std::string line = "brindle-cli: " + message + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
}

std::optional<std::uint64_t> parsePacketPosition(const std::string &text)
{
    std::uint64_t value = 0;
    const char *end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || stop != end)
        return std::nullopt;
    return value;
}

std::optional<CliPacket> openCliPacket(const std::string &fileName, const std::string &number)
{
    const auto position = parsePacketPosition(number);
    if (!position) {
        printCliError(number + ": not a packet number");
        return std::nullopt;
    }
    auto file = openCliCapture(fileName);
    if (!file)
        return std::nullopt;
    return CliPacket { std::move(file), *position };
}

void printNoSuchPacket(const std::string &fileName, const std::string &number)
{
    printCliError(fileName + ": no packet " + number + " (the file ends before it)");
}

namespace {

std::string temporaryDirectory()
{
    const char *dir = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset; otherwise the file would land in the root directory.
    return dir && *dir ? dir : "/tmp";
}

// Writes all of standard input to fd; false (after printing why) on any failure.
bool copyStandardInput(int fd)
{
    char buffer[1 << 16];
    for (;;) {
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got == 0)
            return true;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            printCliError(std::string("standard input: ") + std::strerror(errno));
            return false;
        }
        for (ssize_t written = 0; written < got;) {
            const ssize_t n = ::write(fd, buffer + written, std::size_t(got - written));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                printCliError(
                    std::string("temporary copy of standard input: ") + std::strerror(errno));
                return false;
            }
            written += n;
        }
    }
}

std::shared_ptr<const capture::CaptureFile> openFile(
    const std::string &path, const std::string &shownName)
{
    std::string error;
    auto file = capture::CaptureFile::open(path, &error);
    if (!file) {
        // libpcap names the path it opened; the user knows the input by another name.
        for (std::size_t at; path != shownName && (at = error.find(path)) != std::string::npos;)
            error.replace(at, path.size(), shownName);
        printCliError(error.empty() ? shownName + ": cannot be read" : error);
    } else if (const auto refusal = files::linkTypeRefusal(file->linkType())) {
        printCliError(files::messages::kCannotLoadPrefix + *refusal);
        return nullptr;
    }
    return file;
}

} // namespace

bool compileCliExpression(const std::vector<std::string> &words, const capture::CaptureFile &file,
    std::shared_ptr<const capture::FilterProgram> &program)
{
    program.reset();
    std::string expression;
    for (const std::string &word : words)
        expression += (expression.empty() ? "" : " ") + word;
    if (words.empty())
        return true;
    std::string error;
    program = capture::FilterProgram::compileFor(expression, file, &error);
    if (!program)
        printCliError(error);
    return program != nullptr;
}

std::shared_ptr<const capture::CaptureFile> openCliCapture(const std::string &name)
{
    if (name != kStandardInputName)
        return openFile(name, name);
    std::string path = temporaryDirectory() + "/brindle-cli-stdin-XXXXXX";
    const int fd = ::mkstemp(path.data()); // mode 0600, a new file of our own
    if (fd < 0) {
        printCliError(path + ": " + std::strerror(errno));
        return nullptr;
    }
    const bool copied = copyStandardInput(fd);
    const bool closed = ::close(fd) == 0;
    if (copied && !closed)
        printCliError(std::string("temporary copy of standard input: ") + std::strerror(errno));
    std::shared_ptr<const capture::CaptureFile> file;
    if (copied && closed)
        file = openFile(path, "standard input");
    // The mapping (or the converted copy) outlives the name.
    if (::unlink(path.c_str()) != 0 && file) {
        printCliError(path + ": " + std::strerror(errno));
        return nullptr;
    }
    return file;
}
