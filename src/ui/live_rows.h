// Rows while capturing: when the user asked for them, the packets the capture
// thread has handed to the working file (with a ring, to its newest file)
// appear in the event list in batches, in file order, decoded as after Stop. The list follows new rows while its
// last row is in view and stays put while the user looks elsewhere.
#pragma once

#include <QObject>
#include <QTimer>

#include <cstdint>
#include <string>

class QAbstractItemView;
class EventListModel;

namespace capture {
class CaptureSession;
}

// The user's choice, stored as Settings/LiveEventList (0 or 1, default 0).
bool liveRowsEnabled();
void setLiveRowsEnabled(bool on);

class LiveRowFeeder : public QObject
{
    Q_OBJECT
public:
    // At most this many batches a second.
    static constexpr int kBatchIntervalMs = 100;

    LiveRowFeeder(capture::CaptureSession &session, EventListModel &model, QAbstractItemView &view,
        QObject *parent = nullptr);

    // Feeds the rows of the capture writing path until stop(); the list is
    // empty when it begins.
    void start(const std::string &path);
    void stop();
    bool isFeeding() const { return m_timer.isActive(); }

    // One batch: every whole record flushed since the last one. Called by the timer.
    void feed();

private:
    capture::CaptureSession &m_session;
    EventListModel &m_model;
    QAbstractItemView &m_view;
    QTimer m_timer;
    std::string m_path;
    std::uint64_t m_walkedTo = 0; // the first byte not yet listed
    std::uint64_t m_ringFile = 0; // with a ring, the number of the file listed
};
