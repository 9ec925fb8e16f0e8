#include "ui/event_column_fit.h"

#include "eventlist/event_list_model.h"

#include <QFont>
#include <QFontMetricsF>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Bytes of a file's records beyond this are never shown (nor counted).
constexpr std::uint32_t kLongestShownPacket = 262144;

QChar widestDigit(const QFontMetricsF &metrics)
{
    QChar widest = QLatin1Char('0');
    for (char digit = '1'; digit <= '9'; ++digit) {
        if (metrics.horizontalAdvance(QLatin1Char(digit)) > metrics.horizontalAdvance(widest))
            widest = QLatin1Char(digit);
    }
    return widest;
}

int digitCount(std::uint64_t value)
{
    int digits = 1;
    for (; value >= 10; value /= 10)
        ++digits;
    return digits;
}

// A text the width of the widest cell, with the advance the pass summed for it.
struct WidestText
{
    QString text;
    qreal advance = 0;
};

// Timestamp cells: the time (or its dashes when it has no local form), six
// digits of microseconds (more in a damaged file) and the captured length.
void addTimestampTexts(std::vector<WidestText> &texts, QChar digit, std::uint32_t longest, std::uint32_t micros)
{
    const QString length = QString(digitCount(longest), digit);
    const QString fraction = QString(std::max(6, digitCount(micros)), digit);
    for (const char *time : { "00/00/00 00:00:00", "--/--/-- --:--:--" }) {
        QString text = QString::fromLatin1(time).replace(QLatin1Char('0'), digit);
        texts.push_back({ text + QLatin1Char('.') + fraction + QStringLiteral(" (") + length
                + QLatin1Char(')') });
    }
}

} // namespace

std::shared_ptr<const CharAdvances> EventColumnFit::advancesOf(const QFont &font)
{
    const QFontMetricsF metrics(font);
    auto advances = std::make_shared<CharAdvances>();
    qreal widest = 0;
    for (int c = 0x20; c < 0x7f; ++c)
        widest = std::max(widest, metrics.horizontalAdvance(QLatin1Char(char(c))));
    for (int c = 0; c < 256; ++c) {
        // Cells are printable ASCII; anything else is taken at the widest.
        const qreal advance = c >= 0x20 && c < 0x7f ? metrics.horizontalAdvance(QLatin1Char(char(c))) : widest;
        (*advances)[std::size_t(c)] = std::uint32_t(std::ceil(advance * 64));
    }
    return advances;
}

int EventColumnFit::width(int column, const EventListModel &model, const QFont &font, const CellWidth &cellWidth) const
{
    const std::uint64_t packets = std::max<std::uint64_t>(model.recordOffsets().size(), m_widest.packets());
    if (packets == 0 || column < 0 || column >= decode::EventColumnCount)
        return 0;
    const QFontMetricsF metrics(font);
    const QChar digit = widestDigit(metrics);
    std::vector<WidestText> texts;
    if (!m_widest.isEmpty()) {
        const std::string &widest = m_widest.widestText(column);
        texts.push_back({ QString::fromLatin1(widest.data(), qsizetype(widest.size())),
            qreal(m_widest.widestAdvance(column)) / 64 });
    }
    if (column == decode::ColumnNo) {
        texts.push_back({ QString(digitCount(packets), digit) });
    } else if (column == decode::ColumnTimestamp) {
        std::uint32_t longest = m_widest.longestCaptured();
        if (m_widest.isEmpty()) { // rows still arriving: the longest packet the file can show
            const auto file = model.captureFile();
            const std::uint32_t snap = file ? file->snapLength() : 0;
            longest = snap == 0 ? kLongestShownPacket : std::min(snap, kLongestShownPacket);
        }
        addTimestampTexts(texts, digit, longest, m_widest.largestMicros());
    }
    int width = 0;
    for (const WidestText &candidate : texts) {
        if (candidate.text.isEmpty())
            continue;
        // The advances summed off the UI thread may exceed the text's own
        // measure (rounding, kerning); the larger holds, and a pixel more.
        const qreal measured = metrics.horizontalAdvance(candidate.text);
        const int extra = int(std::ceil(std::max<qreal>(0, candidate.advance - measured))) + 1;
        width = std::max(width, cellWidth(candidate.text) + extra);
    }
    return width;
}
