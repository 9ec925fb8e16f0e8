// Arbitrary bytes as the capture helper's report stream (what the window
// reads) and as its argument list (what the helper reads): nothing crashes,
// and every report that parses formats back to a line that parses the same.
#include "capture/helper_protocol.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

using namespace capture::helper;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const char *bytes = reinterpret_cast<const char *>(data);
    ReportLineSplitter splitter;
    std::vector<std::string> lines;
    splitter.feed(bytes, size, lines);
    for (const std::string &line : lines) {
        const std::optional<Report> report = parseReport(line);
        if (!report)
            continue;
        const std::string again = formatReport(*report);
        const std::optional<Report> reparsed
            = parseReport(std::string_view(again).substr(0, again.size() - 1));
        if (!reparsed || !(*reparsed == *report))
            std::abort();
    }

    // The same bytes as argv, split at NUL bytes.
    std::vector<std::string> words { "brindle-capture" };
    std::string word;
    for (std::size_t i = 0; i < size; ++i) {
        if (bytes[i] == '\0') {
            words.push_back(word);
            word.clear();
        } else {
            word += bytes[i];
        }
    }
    words.push_back(word);
    std::vector<const char *> argv;
    for (const std::string &w : words)
        argv.push_back(w.c_str());
    std::string error;
    if (const auto parsed = parseHelperArguments(int(argv.size()), argv.data(), &error)) {
        if (parsed->outputDescriptor < 3 || parsed->reportDescriptor < 3
            || parsed->outputDescriptor == parsed->reportDescriptor || parsed->snapshotLength < 1)
            std::abort();
    }
    return 0;
}
