// The packet viewer and find in packets.
//
// A row selects the packet its "No." cell names, also after the list was
// sorted or filtered; the hint row selects the first packet. The bounds of
// stepping and searching stay the list's row count.
#include "ui/tidewell_dlg.h"

#include "capture/capture_messages.h"
#include "capture/job_progress.h"
#include "capture/packet_search.h"
#include "files/shell_copy.h"
#include "eventlist/event_list_model.h"
#include "ui/find_in_packet.h"
#include "ui/job_runner.h"
#include "ui/dialog_runner.h"
#include "ui/packet_view.h"
#include "ui/prompter.h"

#include <memory>

bool CTidewellDlg::refusePacketAccess()
{
    if (!isCapturing())
        return false;
    const std::string_view text = capture::messages::kRefuseReadWhileCapturing;
    Prompter::current().message(this, QString::fromLatin1(text.data(), qsizetype(text.size())));
    return true;
}

std::uint32_t CTidewellDlg::packetOfSelectedRow() const
{
    const std::int64_t packet = m_model->packetOfRow(selectedRow());
    return packet < 0 ? 0 : std::uint32_t(packet);
}

void CTidewellDlg::onViewPacket()
{
    if (jobs().refuseWhileBusy(this) || refusePacketAccess() || selectedRow() < 0)
        return;
    PacketSource packets(*m_model, m_paths.workingCapturePath);
    CPacketView viewer(m_list, packets, packetOfSelectedRow(), CPacketView::Mode::View,
        PacketSearchText, PacketSearchStart, jobs(), this);
    runModalDialog(viewer);
}

void CTidewellDlg::onFindInPacket()
{
    if (jobs().refuseWhileBusy(this) || refusePacketAccess())
        return;
    QString text;
    {
        // Closed (and its history saved) before the search opens the viewer.
        CFindInPacket dialog(this);
        if (runModalDialog(dialog) != QDialog::Accepted)
            return;
        text = dialog.text();
    }
    if (text.isEmpty())
        return;
    PacketSearchStart = 0;
    PacketSearchText = packetSearchBytes(text);
    onFindNextInPacket();
}

void CTidewellDlg::onFindNextInPacket()
{
    if (jobs().refuseWhileBusy(this) || refusePacketAccess() || PacketSearchText.empty())
        return;
    // The search reads the capture the list holds (or opens the working file
    // itself) off the UI thread; the list does not change while it runs, since
    // every command that would change it is refused meanwhile.
    auto found = std::make_shared<std::optional<std::uint64_t>>();
    auto failed = std::make_shared<bool>(false);
    const EventRows rows = m_model->snapshot(); // holds the capture and its index while the job runs
    const std::string working = m_paths.workingCapturePath;
    const std::string text = PacketSearchText;
    const std::uint64_t start = PacketSearchStart;
    const std::uint64_t limit = std::uint64_t(m_model->rowCount());
    jobs().start(Job { QString::fromUtf8(kSearchingPackets),
                       [=](capture::JobProgress &progress) {
                           if (rows.file()) {
                               *found = capture::FindPacketWithText(
                                   *rows.file(), rows.offsets(), text, start, limit, &progress);
                               return;
                           }
                           // Never waits on a FIFO at the working file's place.
                           const auto own = files::isReadableRegularFile(working)
                               ? capture::CaptureFile::open(working, nullptr)
                               : nullptr;
                           if (!own) {
                               *failed = true; // the library's or the file's failure: silent
                               return;
                           }
                           *found = capture::FindPacketWithText(*own, text, start, limit, &progress);
                       },
                       [this, found, failed] {
                           if (!*failed)
                               showPacketSearchResult(*found);
                       },
                       {}, {} });
}

void CTidewellDlg::showPacketSearchResult(std::optional<std::uint64_t> found)
{
    if (!found) {
        Prompter::current().message(this, QString::fromLatin1(kNoFurtherPacketMatches));
        return;
    }
    PacketSource packets(*m_model, m_paths.workingCapturePath);
    if (!packets.available())
        return;
    // The list's selection goes with the viewer, from the packet found on.
    selectRowOfPacket(m_list, *found);
    CPacketView viewer(m_list, packets, std::uint32_t(*found), CPacketView::Mode::Find,
        PacketSearchText, PacketSearchStart, jobs(), this);
    PacketSearchStart = std::uint32_t(*found + 1);
    runModalDialog(viewer);
    // Where the viewer's Find First and Find Next left it, with the focus.
    selectRowOfPacket(m_list, viewer.packetIndex());
}
