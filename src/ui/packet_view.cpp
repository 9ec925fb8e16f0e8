#include "ui/packet_view.h"

#include "capture/packet_search.h"
#include "decode/byte_search.h"
#include "decode/hex_dump.h"
#include "decode/packet_parse.h"
#include "eventlist/event_list_model.h"
#include "ui/button_images.h"
#include "ui/dialog_units.h"
#include "ui/job_runner.h"
#include "ui/prompter.h"
#include "ui/sort_list_ctrl.h"

#include <QFontDatabase>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTextBlock>

#include <algorithm>

namespace {

constexpr char kCaption[] = "Quillmark::View Packet Contents";
// After the caption while a packet is shown: its number, as its "No." cell has it.
constexpr char kPacketNumberInTitle[] = " \u2013 Packet %1";
constexpr char kHexLabel[]
    = "Packet Hex Dump. Format: offset address, 16 columns hex data, ASCII translation";
constexpr char kParseLabel[] = "Packet Parse";
constexpr char kPrevCaption[] = "Prev Packet";
constexpr char kNextCaption[] = "Next Packet";
constexpr char kCloseCaption[] = "Close";
constexpr char kPrevTooltip[] = "View Previous Packet";
constexpr char kNextTooltip[] = "View Next Packet";
constexpr char kCloseTooltip[] = "Close Packet Contents Viewer";
constexpr char kFindFirstCaption[] = "Find First";
constexpr char kFindNextCaption[] = "Find Next";
constexpr char kFindFirstTooltip[] = "Find First Occurrence of Search String in Database";
constexpr char kFindNextTooltip[] = "Find Next Occurrence of Search String in Database";
constexpr char kReachedBeginning[] = "Reached the beginning of the captured packets.";
constexpr char kReachedEnd[] = "Reached the end of the captured packets.";

constexpr int kWidthUnits = 507;
constexpr int kHeightUnits = 354;

// The parser's "\r\n" line ends become the edit control's own line breaks.
QString editText(const std::string &text)
{
    // Latin-1 gives one character for each byte, so no byte is rejected and the dump's columns
    // keep their width. Passing the size keeps text after a zero byte.
    QString shown = QString::fromLatin1(text.data(), qsizetype(text.size()));
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return shown;
}

// The dump's characters from column begin to end of one line, marked as a match.
QTextEdit::ExtraSelection matchMark(const QTextBlock &line, std::size_t begin, std::size_t end)
{
    QTextEdit::ExtraSelection mark;
    mark.cursor = QTextCursor(line);
    mark.cursor.setPosition(line.position() + int(begin));
    mark.cursor.setPosition(line.position() + int(end), QTextCursor::KeepAnchor);
    // The colours of a search hit, apart from the edit's own selection.
    mark.format.setBackground(QColor(0xFF, 0xE0, 0x40));
    mark.format.setForeground(Qt::black);
    return mark;
}

} // namespace

PacketSource::PacketSource(const EventListModel &model, std::string workingCapturePath)
    : m_model(model)
    , m_path(std::move(workingCapturePath))
{ }

// Both results are borrowed, from the model or from this object's members, so callers use them at
// once and don't store them.
bool PacketSource::current(const capture::CaptureFile *&file, std::span<const std::uint64_t> &offsets)
{
    if (const auto &loaded = m_model.captureFile()) {
        file = loaded.get();
        offsets = m_model.recordOffsets();
        return true;
    }
    // The file is tried once. If opening fails, later calls return false without another attempt,
    // until the model holds a capture.
    if (!m_openTried) {
        m_openTried = true;
        m_ownFile = capture::CaptureFile::open(m_path, nullptr);
        if (m_ownFile)
            m_ownOffsets = std::make_shared<const std::vector<std::uint64_t>>(m_ownFile->recordOffsets());
    }
    file = m_ownFile.get();
    offsets = m_ownOffsets ? std::span<const std::uint64_t>(*m_ownOffsets) : std::span<const std::uint64_t>();
    return file != nullptr;
}

bool PacketSource::available()
{
    const capture::CaptureFile *file = nullptr;
    std::span<const std::uint64_t> offsets;
    return current(file, offsets);
}

bool PacketSource::read(std::uint64_t position, decode::PacketRecord &out)
{
    const capture::CaptureFile *file = nullptr;
    std::span<const std::uint64_t> offsets;
    // current() must run first, since it fills offsets. With 10 offsets, position 9 is the last
    // one accepted.
    if (!current(file, offsets) || position >= offsets.size())
        return false;
    return file->recordAt(offsets[std::size_t(position)], out);
}

std::function<std::optional<std::uint64_t>(capture::JobProgress &)> PacketSource::searchWork(
    std::string text, std::uint64_t start, std::uint64_t limit)
{
    if (m_model.captureFile()) {
        // The snapshot is taken while the closure is built, so the job reads from it and not from
        // the model, which may change during the search.
        return [rows = m_model.snapshot(), text, start, limit](capture::JobProgress &progress) {
            return capture::FindPacketWithText(*rows.file(), rows.offsets(), text, start, limit, &progress);
        };
    }
    // The two locals are there to satisfy current(), which opens the file on first use. The
    // closure copies the shared pointers instead, so the capture and its offsets stay alive even
    // if this object goes first.
    const capture::CaptureFile *file = nullptr;
    std::span<const std::uint64_t> offsets;
    if (!current(file, offsets))
        return {};
    return [file = m_ownFile, offsets = m_ownOffsets, text, start, limit](capture::JobProgress &progress) {
        return capture::FindPacketWithText(*file, *offsets, text, start, limit, &progress);
    };
}

std::string packetSearchBytes(const QString &text)
{
    // One character beyond Latin-1 switches the whole text to UTF-8. U+00E9 alone gives the byte
    // E9, but next to U+20AC it gives C3 A9.
    for (const QChar c : text) {
        if (c.unicode() > 0xFF)
            return text.toStdString();
    }
    const QByteArray bytes = text.toLatin1();
    return std::string(bytes.constData(), std::size_t(bytes.size()));
}

void selectRowOfPacket(CSortListCtrl *list, std::uint64_t packet)
{
    const EventListModel *model = list ? list->eventModel() : nullptr;
    if (!model || model->isHintRowShown())
        return;
    const std::vector<std::uint32_t> &order = model->rowOrder();
    // Before any sort or filter, row i shows packet i; else one look along
    // the order (a plain scan of numbers: milliseconds at ten million rows).
    std::size_t row = order.size();
    if (packet < order.size() && order[std::size_t(packet)] == packet)
        row = std::size_t(packet);
    else if (packet <= UINT32_MAX)
        row = std::size_t(
            std::find(order.begin(), order.end(), std::uint32_t(packet)) - order.begin());
    if (row >= order.size())
        return;
    list->selectRow(int(row));
    list->setFocus();
}


// The viewer keeps references to packets, searchText, searchStart and jobs, so all four must
// outlive it. Changes to searchStart reach the caller's variable directly, which lets a later
// viewer given the same variable continue the search.
CPacketView::CPacketView(CSortListCtrl *eventList, PacketSource &packets, std::uint32_t packetIndex,
    Mode mode, const std::string &searchText, std::uint32_t &searchStart, JobRunner &jobs,
    QWidget *parent)
    : QDialog(parent)
    , m_eventList(eventList)
    , m_packets(packets)
    , m_packetIndex(packetIndex)
    , m_mode(mode)
    , m_searchText(searchText)
    , m_searchStart(searchStart)
    , m_jobs(jobs)
{
    setWindowTitle(QString::fromLatin1(kCaption));
    // Must come before createControls, which takes its dialog units from font(); in the other
    // order the size and every control's place would be worked out for a different font.
    setFont(DialogUnits::dialogFont());
    createControls();
    ParsePacket();
}

void CPacketView::createControls()
{
    const DialogUnits units(font());
    setFixedSize(units.x(kWidthUnits), units.y(kHeightUnits));

    auto makeButton
        = [&](const char *caption, const QPixmap &image, const char *tooltip, QRect place) {
              auto *button = new QPushButton(QString::fromLatin1(caption), this);
              button->setIcon(image);
              button->setToolTip(QString::fromLatin1(tooltip));
              button->setFlat(true);
              button->setGeometry(place);
              return button;
          };
    m_prev = makeButton(kPrevCaption, images::previous(), kPrevTooltip, units.rect(365, 7, 66, 16));
    m_next = makeButton(kNextCaption, images::next(), kNextTooltip, units.rect(365, 27, 66, 16));
    m_close
        = makeButton(kCloseCaption, images::closeApp(), kCloseTooltip, units.rect(443, 7, 57, 36));
    // Enter closes the viewer unless a step button has the focus.
    m_close->setDefault(true);
    // Find mode keeps the same buttons and slots and changes just their words; onPrev and onNext
    // look at m_mode to decide what a click does.
    if (m_mode == Mode::Find) {
        m_prev->setText(QString::fromLatin1(kFindFirstCaption));
        m_prev->setToolTip(QString::fromLatin1(kFindFirstTooltip));
        m_next->setText(QString::fromLatin1(kFindNextCaption));
        m_next->setToolTip(QString::fromLatin1(kFindNextTooltip));
    }

    (new QLabel(QString::fromLatin1(kHexLabel), this))->setGeometry(units.rect(7, 36, 283, 8));
    (new QLabel(QString::fromLatin1(kParseLabel), this))->setGeometry(units.rect(7, 158, 86, 8));

    // Fixed pitch keeps the hex dump's columns lined up.
    const QFont fixedFont = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    auto makeEdit = [&](QRect place) {
        auto *edit = new QPlainTextEdit(this);
        edit->setReadOnly(true);
        edit->setLineWrapMode(QPlainTextEdit::NoWrap);
        edit->setFont(fixedFont);
        edit->setGeometry(place);
        return edit;
    };
    m_hexEdit = makeEdit(units.rect(7, 47, 493, 106));
    m_parseEdit = makeEdit(units.rect(7, 170, 493, 177));

    connect(m_prev, &QPushButton::clicked, this, &CPacketView::onPrev);
    connect(m_next, &QPushButton::clicked, this, &CPacketView::onNext);
    connect(m_close, &QPushButton::clicked, this, &QDialog::accept);
}

QPushButton *CPacketView::button(int id) const
{
    // IDC_PARSE and IDC_HEX also give null, as the edits aren't push buttons.
    switch (id) {
    case IDC_CLOSE:
        return m_close;
    case IDC_PREV:
        return m_prev;
    case IDC_NEXT:
        return m_next;
    default:
        return nullptr;
    }
}

void CPacketView::ParsePacket()
{
    // A packet that can't be read leaves the texts (and the title) as they were.
    decode::PacketRecord packet;
    if (!m_packets.read(m_packetIndex, packet))
        return;
    decode::PacketTexts texts = decode::ParsePacketTexts(packet);
    m_hexText = std::move(texts.hex);
    m_parseText = std::move(texts.parse);
    m_hexEdit->setPlainText(editText(m_hexText));
    m_parseEdit->setPlainText(editText(m_parseText));
    setWindowTitle(QString::fromLatin1(kCaption)
        + QString::fromUtf8(kPacketNumberInTitle).arg(std::uint64_t(m_packetIndex) + 1));
    markMatches(packet);
}

void CPacketView::markMatches(const decode::PacketRecord &packet)
{
    QList<QTextEdit::ExtraSelection> marks;
    if (m_mode == Mode::Find && !m_searchText.empty()) {
        const decode::ByteReader frame = packet.reader();
        std::vector<bool> matched(frame.size(), false);
        for (const std::size_t start : decode::PacketTextSearch(m_searchText).matchStarts(frame))
            std::fill_n(matched.begin() + std::ptrdiff_t(start), m_searchText.size(), true);
        // Each run of matched bytes on one dump line: its hex digits (with the
        // blanks between them) and its characters.
        const QTextDocument *document = m_hexEdit->document();
        for (std::size_t byte = 0; byte < matched.size();) {
            if (!matched[byte]) {
                ++byte;
                continue;
            }
            const decode::HexDumpPlace first = decode::hexDumpPlaceOf(matched.size(), byte);
            decode::HexDumpPlace last = first;
            std::size_t next = byte + 1;
            for (; next < matched.size() && matched[next]; ++next) {
                const decode::HexDumpPlace place = decode::hexDumpPlaceOf(matched.size(), next);
                if (place.line != first.line)
                    break;
                last = place;
            }
            const QTextBlock line = document->findBlockByNumber(int(first.line));
            if (line.isValid()) {
                marks << matchMark(line, first.hexColumn, last.hexColumn + 2)
                      << matchMark(line, first.charColumn, last.charColumn + 1);
            }
            byte = next;
        }
    }
    m_hexEdit->setExtraSelections(marks);
    if (!marks.isEmpty()) {
        // The first match in view, also deep in a long packet.
        QTextCursor first = marks.constFirst().cursor;
        first.clearSelection();
        m_hexEdit->setTextCursor(first);
        m_hexEdit->ensureCursorVisible();
    }
}

void CPacketView::onPrev()
{
    if (m_mode == Mode::Find) {
        m_searchStart = 0;
        findNext();
        return;
    }
    if (m_packetIndex == 0) {
        Prompter::current().message(this, QString::fromLatin1(kReachedBeginning));
        return;
    }
    --m_packetIndex;
    ParsePacket();
    selectRowOfPacket(m_eventList, m_packetIndex);
}

void CPacketView::onNext()
{
    if (m_mode == Mode::Find) {
        findNext();
        return;
    }
    // The bound is the list's row count, not the number of packets in the file.
    const std::int64_t rowCount
        = m_eventList && m_eventList->model() ? m_eventList->model()->rowCount() : 0;
    const std::int64_t next = std::int64_t(m_packetIndex) + 1;
    if (next >= rowCount) {
        // The index stays on the packet shown, so Prev steps back from it
        // (after a post-capture filter it can lie beyond the last row).
        Prompter::current().message(this, QString::fromLatin1(kReachedEnd));
        return;
    }
    m_packetIndex = std::uint32_t(next);
    ParsePacket();
    selectRowOfPacket(m_eventList, m_packetIndex);
}

CPacketView::~CPacketView()
{
    if (m_searching) { // its callbacks must not outlive the viewer
        m_jobs.cancel();
        m_jobs.waitUntilIdle();
    }
}

void CPacketView::done(int result)
{
    // QDialog's accept() and reject() both go through done(), so the Close button and Escape stop
    // the search here. The destructor does the same for a viewer destroyed without being closed.
    if (m_searching) {
        m_jobs.cancel();
        m_jobs.waitUntilIdle();
    }
    QDialog::done(result);
}

void CPacketView::findNext()
{
    // The slots are public and can be called while the buttons are disabled, so a second search is
    // turned away here too.
    if (m_searching)
        return;
    const int rowCount = m_eventList && m_eventList->model() ? m_eventList->model()->rowCount() : 0;
    // The row count is the exclusive end of the search: with a start of 3 and 10 rows, positions 3
    // to 9 are searched.
    auto work = m_packets.searchWork(m_searchText, m_searchStart, std::uint64_t(rowCount));
    if (!work)
        return;
    // The search reads the whole capture in the worst case: a job, with
    // progress and Cancel; the step buttons wait for it.
    auto found = std::make_shared<std::optional<std::uint64_t>>();
    // The work stores its result in found, which it shares with the result callback, so neither
    // needs the viewer to hold it. The QPointer becomes null when the viewer is destroyed, which
    // turns a late callback into a no-op.
    const QPointer<CPacketView> self(this);
    // The callbacks must run after start() has returned. One that ran earlier would clear
    // m_searching, only for this assignment to set it again and the lines below to disable the
    // buttons.
    m_searching = m_jobs.start(Job { QString::fromLatin1(kSearchingPackets),
        [work = std::move(work), found](capture::JobProgress &progress) { *found = work(progress); },
        [self, found] {
            if (self)
                self->showSearchResult(*found);
        },
        [self] {
            if (self)
                self->endSearch();
        },
        {} });
    if (m_searching) {
        m_prev->setEnabled(false);
        m_next->setEnabled(false);
    } else {
        // The job was not accepted, so m_searching stays false and the buttons stay usable for
        // another try.
        m_jobs.refuseWhileBusy(this);
    }
}

void CPacketView::endSearch()
{
    // Both job callbacks come through here. The index and the search start are left alone, so a
    // search that ends without a result can be repeated from the same place.
    m_searching = false;
    m_prev->setEnabled(true);
    m_next->setEnabled(true);
}

void CPacketView::showSearchResult(std::optional<std::uint64_t> found)
{
    // Done before any message box, whose own event loop would otherwise run with the buttons
    // disabled and m_searching still set.
    endSearch();
    if (!found) {
        Prompter::current().message(this, QString::fromLatin1(kNoFurtherPacketMatches));
        return;
    }
    m_packetIndex = std::uint32_t(*found);
    ParsePacket();
    selectRowOfPacket(m_eventList, *found);
    // One past the match, or the next search would find the same packet again: a match at 7 makes
    // it start at 8.
    m_searchStart = std::uint32_t(*found + 1);
}
