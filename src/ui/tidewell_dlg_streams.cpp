// Follow Stream: the conversation of the selected row's packet in a window of its own.
#include "ui/tidewell_dlg.h"

#include "eventlist/event_list_model.h"
#include "streams/transport_packet.h"
#include "ui/follow_stream_window.h"
#include "ui/job_runner.h"
#include "ui/prompter.h"

void CTidewellDlg::onFollowStream()
{
    const EventRows rows = m_model->snapshot();
    followStreamOfPacket(selectedRow() < 0 ? -1 : rows.packetOfRow(selectedRow()));
}

void CTidewellDlg::followStreamOfPacket(std::int64_t packet)
{
    if (jobs().refuseWhileBusy(this) || refusePacketAccess())
        return;
    const EventRows rows = m_model->snapshot();
    decode::PacketRecord record;
    if (packet < 0 || !rows.file() || !rows.packetRecord(std::uint32_t(packet), record)
        || !streams::transportPacketOf(record)) {
        Prompter::current().message(this, QString::fromLatin1(FollowStreamWindow::kNotTcpOrUdp));
        return;
    }
    auto *window = new FollowStreamWindow(rows.file(), std::uint32_t(packet), jobs(), this);
    window->setAttribute(Qt::WA_DeleteOnClose);
    // The window reads the capture the list showed; once the list shows
    // another, that file may be emptied for a new capture.
    connect(m_model, &QAbstractItemModel::modelReset, window, [this, window, file = rows.file()] {
        if (m_model->snapshot().file() != file)
            window->close();
    });
    window->show();
    window->start();
}
