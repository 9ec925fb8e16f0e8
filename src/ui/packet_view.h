// The packet contents viewer (dialog 129): one packet of the working capture
// file as a hex dump and a protocol parse, with steps to the previous and next
// packet, or, in find mode, to the first and next packet holding the search text.
#pragma once

#include "capture/capture_file.h"
#include "capture/job_progress.h"
#include "decode/packet_record.h"

#include <QDialog>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// What both packet searches show when no packet is left to match.
inline constexpr char kNoFurtherPacketMatches[]
    = "Could not find any (further) occurrences of the string in the captured packets.";
// The progress label of a search of the packets.
inline constexpr char kSearchingPackets[] = "Searching the packets...";

class CSortListCtrl;
class JobRunner;
class EventListModel;
class QPlainTextEdit;
class QPushButton;

// The packets of the working capture file, by file position, for one command.
//
// The event list's model already holds the file and an index of its record
// offsets; they are asked for at every read, since Clear, Load, Refresh and a
// capture start replace them. When the model holds no file (only the hint
// row), the working capture file is opened here on first use.
class PacketSource
{
public:
    PacketSource(const EventListModel &model, std::string workingCapturePath);
    PacketSource(const PacketSource &) = delete;
    PacketSource &operator=(const PacketSource &) = delete;

    // False when there is no capture to read.
    bool available();
    // The packet at position; false when there is none.
    bool read(std::uint64_t position, decode::PacketRecord &out);
    // The search for the first packet at or after start, and before limit,
    // whose bytes hold text, as work for a job: it holds the capture it reads,
    // so nothing it needs can go while it runs. Empty when there is no capture.
    std::function<std::optional<std::uint64_t>(capture::JobProgress &)> searchWork(
        std::string text, std::uint64_t start, std::uint64_t limit);

private:
    bool current(const capture::CaptureFile *&file, std::span<const std::uint64_t> &offsets);

    const EventListModel &m_model;
    std::string m_path;
    bool m_openTried = false;
    std::shared_ptr<const capture::CaptureFile> m_ownFile;
    std::shared_ptr<const std::vector<std::uint64_t>> m_ownOffsets;
};

// The bytes searched for when the user enters text: its Latin-1 form, the
// single-byte form the event list shows packet bytes in; UTF-8 when the text
// holds characters beyond Latin-1.
std::string packetSearchBytes(const QString &text);

// Selects the row that shows the packet (selected and current), scrolls it
// into view and gives the list the focus. Nothing when no row shows it.
// The viewer's steps and finds move the list's selection with them.
void selectRowOfPacket(CSortListCtrl *list, std::uint64_t packet);

class CPacketView : public QDialog
{
    Q_OBJECT
public:
    enum class Mode { View = 0, Find = 1 };
    enum Control {
        IDC_CLOSE = 1,
        IDC_PREV = 1021,
        IDC_NEXT = 1022,
        IDC_PARSE = 1015,
        IDC_HEX = 1016
    };

    // searchText and searchStart are PacketSearchText and PacketSearchStart,
    // which find mode reads and moves on.
    // Find First and Find Next run as jobs of jobs.
    CPacketView(CSortListCtrl *eventList, PacketSource &packets, std::uint32_t packetIndex,
        Mode mode, const std::string &searchText, std::uint32_t &searchStart, JobRunner &jobs,
        QWidget *parent = nullptr);
    ~CPacketView() override;
    // Closing cancels a search still running.
    void done(int result) override;

    std::uint32_t packetIndex() const { return m_packetIndex; }
    Mode mode() const { return m_mode; }
    // The texts as the parser gave them ("\r\n" line ends).
    const std::string &hexText() const { return m_hexText; }
    const std::string &parseText() const { return m_parseText; }
    QPushButton *button(int id) const;
    QPlainTextEdit *hexEdit() const { return m_hexEdit; }
    QPlainTextEdit *parseEdit() const { return m_parseEdit; }

public slots:
    void onPrev(); // Prev Packet, or Find First in find mode
    void onNext(); // Next Packet, or Find Next in find mode

private:
    void createControls();
    void ParsePacket();
    // In find mode, marks in the hex dump the bytes that match the search text.
    void markMatches(const decode::PacketRecord &packet);
    void findNext();
    void showSearchResult(std::optional<std::uint64_t> found);
    void endSearch();

    CSortListCtrl *m_eventList;
    PacketSource &m_packets;
    std::uint32_t m_packetIndex;
    Mode m_mode;
    const std::string &m_searchText;
    std::uint32_t &m_searchStart;
    JobRunner &m_jobs;
    bool m_searching = false;
    std::string m_hexText;
    std::string m_parseText;
    QPushButton *m_close = nullptr;
    QPushButton *m_prev = nullptr;
    QPushButton *m_next = nullptr;
    QPlainTextEdit *m_hexEdit = nullptr;
    QPlainTextEdit *m_parseEdit = nullptr;
};
