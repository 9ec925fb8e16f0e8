#include "ui/live_rows.h"

#include "capture/capture_file.h"
#include "capture/capture_session.h"
#include "capture/ring_file_reader.h"
#include "capture/savefile_format.h"
#include "capture/settings_store.h"
#include "eventlist/event_list_model.h"

#include <QAbstractItemView>
#include <QScrollBar>

#include <filesystem>
#include <vector>

namespace {
const QString kLiveEventListKey = QStringLiteral("Settings/LiveEventList");
} // namespace

bool liveRowsEnabled()
{
    return settings::store().value(kLiveEventListKey, 0).toInt() == 1;
}

void setLiveRowsEnabled(bool on)
{
    settings::store().setValue(kLiveEventListKey, on ? 1 : 0);
    settings::store().sync();
}

LiveRowFeeder::LiveRowFeeder(capture::CaptureSession &session, EventListModel &model,
    QAbstractItemView &view, QObject *parent)
    : QObject(parent)
    , m_session(session)
    , m_model(model)
    , m_view(view)
{
    m_timer.setInterval(kBatchIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, &LiveRowFeeder::feed);
}

void LiveRowFeeder::start(const std::string &path)
{
    m_path = path;
    m_walkedTo = 0;
    m_ringFile = 0;
    m_timer.start();
}

void LiveRowFeeder::stop()
{
    m_timer.stop();
}

void LiveRowFeeder::feed()
{
    // Only bytes the helper has flushed end in whole records.
    std::uint64_t flushed = m_session.flushedBytes();
    std::shared_ptr<const capture::CaptureFile> file;
    if (m_session.capturesIntoRing()) {
        // The list shows the packets of the ring's newest file, and starts
        // again with the next one once that holds packets: rows as bounded
        // as the ring, for a capture that runs for days.
        const capture::CaptureSession::RingPosition ring = m_session.ringPosition();
        if (ring.file == 0 || ring.bytes <= capture::savefile::kFileHeaderSize)
            return;
        if (ring.file != m_ringFile) {
            m_ringFile = ring.file;
            m_walkedTo = 0;
        }
        flushed = ring.bytes;
        if (flushed <= m_walkedTo)
            return;
        file = capture::openRingFile(std::filesystem::path(m_path).parent_path().string(), ring.file);
    } else {
        if (flushed <= m_walkedTo)
            return;
        file = capture::CaptureFile::open(m_path, nullptr);
    }
    if (!file || !file->isClassicSavefile() || file->sizeInBytes() < flushed)
        return;
    if (m_walkedTo == 0) {
        m_model.beginRows(file);
        m_walkedTo = file->firstRecordOffset();
    } else {
        m_model.growFile(file);
    }
    std::vector<std::uint64_t> offsets;
    decode::PacketRecord record;
    std::uint64_t offset = m_walkedTo;
    for (std::uint64_t here = offset; here < flushed && file->next(offset, record); here = offset) {
        if (offset > flushed)
            break;
        offsets.push_back(here);
        m_walkedTo = offset;
    }
    if (offsets.empty())
        return;
    QScrollBar *bar = m_view.verticalScrollBar();
    const bool following = bar->value() == bar->maximum();
    m_model.appendRecords(offsets.data(), offsets.size());
    if (following)
        m_view.scrollToBottom();
}
