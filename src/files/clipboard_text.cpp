#include "files/clipboard_text.h"

#include "capture/job_progress.h"
#include "files/checked_file.h"
#include "files/direct_appender.h"
#include "files/file_error.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>
#include <system_error>
#include <thread>

#include <unistd.h>

namespace files {

namespace {
// The list control's text buffers: 1024 characters for a cell, 256 for a
// header, each including the terminating NUL.
constexpr std::size_t kSelectedCellLimit = 1023;
constexpr std::size_t kHeaderLimit = 255;
constexpr std::string_view kCellEnd = "\t";
constexpr std::string_view kLineEnd = "\r\n";

// A cancelled text may be gigabytes, which take the kernel a third of a
// second to take back: that is not on the way back to the window.
void freeInBackground(std::string text)
{
    try {
        std::thread([text = std::move(text)] { }).detach();
    } catch (const std::system_error &) {
    }
}
} // namespace

std::string selectedRowClipboardText(const RowSource &rows, int row)
{
    if (row < 0 || row >= rows.rowCount())
        return {};
    std::string text;
    std::string cell;
    for (int column = 0; column < rows.columnCount(); ++column) {
        rows.cellText(row, column, cell);
        text += std::string_view(cell).substr(0, kSelectedCellLimit);
        text += kCellEnd;
    }
    text += kLineEnd;
    return text;
}

std::string allRowsClipboardText(const RowSource &rows, const FilePlace &scratch, capture::JobProgress *progress)
{
    std::string text;
    const int error = buildAllRowsClipboardText(rows, [&text](std::string_view piece) {
        text += piece;
        return 0;
    }, scratch, progress);
    if (error) {
        freeInBackground(std::move(text));
        return {};
    }
    return text;
}

int buildAllRowsClipboardText(const RowSource &rows, const std::function<int(std::string_view)> &sink,
    const FilePlace &scratch, capture::JobProgress *progress)
{
    const int columns = rows.columnCount();
    if (columns <= 0)
        return 0;
    std::string text;
    for (int column = 0; column < columns; ++column) {
        text += std::string_view(rows.headerText(column)).substr(0, kHeaderLimit);
        text += kCellEnd;
    }
    text += kLineEnd;
    RowTextShares shares(sink, progress);
    const auto appendLine = [columns](std::string &out, const std::string_view *cells) {
        std::size_t bytes = kLineEnd.size() + std::size_t(columns) * kCellEnd.size();
        for (int column = 0; column < columns; ++column)
            bytes += cells[column].size();
        TextRoom line(out, bytes);
        for (int column = 0; column < columns; ++column) {
            line.put(cells[column]);
            line.put(kCellEnd);
        }
        line.put(kLineEnd);
    };
    const int error = rows.forEachRowBlock([&](int first, int, const std::vector<std::string_view> &cells) {
        return shares.handOn(std::size_t(first), cells, std::size_t(columns), text, appendLine);
    }, scratch, progress);
    if (int finished = shares.finish(); finished && !error)
        return finished;
    return error ? error : sink(text);
}

namespace {
// The text of Copy All Rows as it is made: in memory while it is small,
// else in a private file with no name, in its UTF-8 form (the clipboard
// reads single-byte texts as Latin-1).
class ClipboardTextSink
{
public:
    ClipboardTextSink(const FilePlace &scratch, std::size_t inMemoryLimit)
        : m_scratch(scratch), m_limit(inMemoryLimit) { }
    ~ClipboardTextSink()
    {
        m_out.reset();
        // The last close of a file with gigabytes on their way to the disk waits for them.
        if (m_fd >= 0)
            closeInBackground(std::make_shared<const HeldFile>(m_fd));
    }
    ClipboardTextSink(const ClipboardTextSink &) = delete;
    ClipboardTextSink &operator=(const ClipboardTextSink &) = delete;

    int add(std::string_view piece)
    {
        if (m_fd < 0 && m_memory.size() + piece.size() <= m_limit) {
            m_memory += piece;
            return 0;
        }
        if (m_fd < 0) {
            if (int error = openFile())
                return error;
            const int error = writeUtf8(m_memory);
            freeInBackground(std::move(m_memory));
            m_memory = std::string();
            if (error)
                return error;
        }
        return writeUtf8(piece);
    }

    // The whole text, once every piece was added.
    AllRowsText take()
    {
        AllRowsText result;
        if (m_fd < 0) {
            result.text = std::move(m_memory);
            result.outcome.ok = true;
            return result;
        }
        int error = m_out->finish();
        if (error == 0)
            result.mapped = MappedText::map(m_fd, std::size_t(m_out->written()), error);
        result.outcome.ok = result.mapped != nullptr;
        if (!result.mapped)
            result.outcome.add(ReportFileError(error));
        return result;
    }

private:
    int openFile()
    {
        const FilePlace place = temporaryPlaceBeside(m_scratch);
        m_fd = capture::createPrivateFile(place);
        if (m_fd < 0)
            return errno;
        if (!capture::removeFile(place))
            return errno;
        m_out.emplace(m_fd);
        return 0;
    }

    int writeUtf8(std::string_view text)
    {
        // The texts are ASCII but for rare cells: as a rule written as they are.
        std::string_view rest = text;
        if (!isAscii(text)) {
            m_utf8.clear();
            for (const char c : text) {
                const auto byte = static_cast<unsigned char>(c);
                if (byte < 0x80) {
                    m_utf8 += c;
                } else {
                    m_utf8 += char(0xC0 | byte >> 6);
                    m_utf8 += char(0x80 | (byte & 0x3F));
                }
            }
            rest = m_utf8;
        }
        return m_out->append(rest);
    }

    static bool isAscii(std::string_view text)
    {
        std::uint64_t high = 0;
        std::size_t at = 0;
        for (; at + 8 <= text.size(); at += 8) {
            std::uint64_t word;
            std::memcpy(&word, text.data() + at, 8);
            high |= word;
        }
        for (; at < text.size(); ++at)
            high |= static_cast<unsigned char>(text[at]);
        return (high & 0x8080808080808080u) == 0;
    }

    const FilePlace m_scratch;
    const std::size_t m_limit;
    std::string m_memory;
    std::string m_utf8;
    int m_fd = -1;
    std::optional<DirectAppender> m_out; // while m_fd is open
};
} // namespace

AllRowsText copyAllRowsText(const RowSource &rows, const FilePlace &scratch, capture::JobProgress *progress,
    std::size_t inMemoryLimit)
{
    ClipboardTextSink sink(scratch, inMemoryLimit);
    const int error = buildAllRowsClipboardText(rows, [&sink](std::string_view piece) { return sink.add(piece); },
        scratch, progress);
    if (error == ECANCELED || capture::cancelRequested(progress))
        return {};
    if (error) {
        AllRowsText failed;
        failed.outcome.add(ReportFileError(error));
        return failed;
    }
    return sink.take();
}

} // namespace files
