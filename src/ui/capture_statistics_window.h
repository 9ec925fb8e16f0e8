// The "Capture Statistics" window: packets and bytes per protocol, traffic
// over time and a summary table, for the rows the event list shows.
//
// Modeless. It follows the list through the model's signals, so whatever
// changes the rows (a rebuild, a load, a clear, a filter, a new capture)
// brings new figures; the counting runs as a job of the main window's runner
// and waits while another job runs. Escape closes it; its size and place are
// kept in the settings, as the main window's are.
#pragma once

#include "files/capture_statistics.h"

#include "ui/own_window.h"
#include "ui/rows_follower.h"

#include <optional>

class EventListModel;
class JobRunner;
class QChart;
class QChartView;
class QPushButton;
class QTableWidget;

class CaptureStatisticsWindow : public OwnWindow
{
    Q_OBJECT
public:
    static constexpr char kTitle[] = "Capture Statistics";
    static constexpr char kFilteredTitle[] = "Capture Statistics (filtered)";

    CaptureStatisticsWindow(EventListModel &model, JobRunner &jobs, QWidget *parent);

    // The figures shown, once the first count has ended.
    const std::optional<files::CaptureStatistics> &statistics() const { return m_stats; }
    // True while a count is due or running.
    bool isUpdating() const { return m_follower->isUpdating(); }
    QChart *protocolChart() const;
    QChart *timeChart() const;
    // The report: summary, the busiest Source and Dest addresses, the protocols.
    QTableWidget *summaryTable() const { return m_summary; }
    QTableWidget *sourcesTable() const { return m_sources; }
    QTableWidget *destinationsTable() const { return m_destinations; }
    QTableWidget *protocolTable() const { return m_protocols; }

    // The settings section that keeps the window's size and place.
    static constexpr char kLayoutSection[] = "StatisticsWindow";
    // The size of the first opening, where the screen has room for it.
    static constexpr int kFirstWidth = 1100;
    static constexpr int kFirstHeight = 720;
    // Bars shown at most: beyond, the busiest words and one bar for the others.
    static constexpr int kMostBars = 8;

    // "Save Picture...": both charts, one above the other, as one PNG.
    void savePicture();
    // "Copy": the table as tab-separated lines.
    void copyTable();

private:
    Job countJob(const EventRows &rows, bool filtered);
    void display(const files::CaptureStatistics &stats, bool filtered);
    void fillProtocolChart(const files::CaptureStatistics &stats);
    void fillTimeChart(const files::CaptureStatistics &stats);
    void fillTable(const files::CaptureStatistics &stats);

    EventListModel &m_model;
    JobRunner &m_jobs;
    QChartView *m_protocolView = nullptr;
    QChartView *m_timeView = nullptr;
    QTableWidget *m_summary = nullptr;
    QTableWidget *m_sources = nullptr;
    QTableWidget *m_destinations = nullptr;
    QTableWidget *m_protocols = nullptr;
    std::optional<files::CaptureStatistics> m_stats;
    RowsFollower *m_follower = nullptr;
};
