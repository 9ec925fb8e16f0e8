// The packet viewer and find in packets.
//
// A row selects the packet its "No." cell names, also after the list was
// sorted or filtered; the hint row selects the first packet. The bounds of
// stepping and searching stay the list's row count.
#include "ui/tidewell_dlg.h"

#include "capture/capture_messages.h"
#include "ui/event_list_model.h"
#include "ui/find_in_packet.h"
#include "ui/dialog_runner.h"
#include "ui/packet_view.h"
#include "ui/prompter.h"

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
    if (refusePacketAccess() || selectedRow() < 0)
        return;
    PacketSource packets(*m_model, m_paths.workingCapturePath);
    CPacketView viewer(m_list, packets, packetOfSelectedRow(), CPacketView::Mode::View,
        PacketSearchText, PacketSearchStart, this);
    runModalDialog(viewer);
}

void CTidewellDlg::onFindInPacket()
{
    if (refusePacketAccess())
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
    if (refusePacketAccess() || PacketSearchText.empty())
        return;
    PacketSource packets(*m_model, m_paths.workingCapturePath);
    if (!packets.available())
        return;
    const auto found
        = packets.find(PacketSearchText, PacketSearchStart, std::uint64_t(m_model->rowCount()));
    if (!found) {
        Prompter::current().message(this, QString::fromLatin1(kNoFurtherPacketMatches));
        return;
    }
    CPacketView viewer(m_list, packets, std::uint32_t(*found), CPacketView::Mode::Find,
        PacketSearchText, PacketSearchStart, this);
    PacketSearchStart = std::uint32_t(*found + 1);
    runModalDialog(viewer);
    // The packet this search found, even when the viewer's Find Next moved on.
    selectRowOfPacket(m_list, *found);
}
