#include "ui/capture_statistics_window.h"

#include "eventlist/event_list_model.h"
#include "eventlist/row_statistics.h"
#include "files/file_dialogs.h"
#include "ui/clipboard_put.h"
#include "ui/job_runner.h"
#include "ui/prompter.h"
#include "ui/rows_follower.h"

#include "capture/settings_store.h"
#include "ui/chart_scales.h"
#include "ui/window_layout.h"

#include <QtCharts/QBarCategoryAxis>
#include <QtCharts/QBarSet>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QDateTimeAxis>
#include <QtCharts/QHorizontalBarSeries>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDateTime>
#include <QDialog>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QSaveFile>
#include <QScreen>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

using namespace files::statisticswords;

constexpr char kShareSuffix[] = " %"; // "Bytes on the wire %", as "Bytes %" reads
constexpr char kSavePicture[] = "Save Picture...";
constexpr char kCopy[] = "Copy";
constexpr char kClose[] = "Close";
constexpr char kCountingLabel[] = "Computing capture statistics...";
constexpr char kSavePictureTitle[] = "Save Picture";
constexpr char kPictureName[] = "capture-statistics.png";
constexpr char kPngFilter[] = "PNG images (*.png)";
constexpr char kSavePictureFailed[] = "Could not save the picture to \"%1\". %2";
constexpr char kProtocolChartTitle[] = "Packets and bytes per protocol";
constexpr char kShareAxisTitle[] = "% of all packets and of all bytes";
constexpr char kTimeChartTitle[] = "Packets and bytes per second";
constexpr char kTimeAxisTitle[] = "Time (per %1)";
constexpr char kOtherWords[] = "Other"; // the bar of the words beyond the busiest
// Times of day while the axis spans less than a day, dates beyond.
constexpr char kTimeOfDayFormat[] = "hh:mm:ss";
constexpr char kDateFormat[] = "MM/dd/yy hh:mm";
constexpr std::size_t kMostTimeOfDayLabels = 5;
constexpr std::size_t kMostDateLabels = 4; // dates are wider
constexpr std::int64_t kSecondsPerDay = 86400;
constexpr char kNoProtocolWord[] = "(no name)"; // a Protocol cell left empty
constexpr char kNoAddress[] = "(none)"; // a Source or Dest cell left empty
constexpr int kRowPadding = 6;
// The charts take this share of the window's width, the report the rest.
constexpr int kChartsShareOfWidth = 55;
constexpr int kChartMinimumWidth = 480;
constexpr int kChartMinimumHeight = 260;
// Room in the protocol chart beside its bars: title, legend, share axis.
constexpr int kBarChartFrameHeight = 150;

QString latin1(const std::string &text)
{
    return QString::fromLatin1(text.data(), qsizetype(text.size()));
}

QString latin1(const char *text)
{
    return QString::fromLatin1(text);
}

QChart *emptiedChart(QChartView *view)
{
    QChart *chart = view->chart();
    chart->removeAllSeries();
    for (QAbstractAxis *axis : chart->axes()) {
        chart->removeAxis(axis);
        delete axis;
    }
    return chart;
}

// One decimal, as the share texts show it.
double share(std::uint64_t part, std::uint64_t whole)
{
    return whole ? std::round(1000.0 * double(part) / double(whole)) / 10.0 : 0.0;
}

// Bytes on the wire are shown beside the captured ones only where a snapshot length made them
// differ.
bool cutBySnapshotLength(const files::CaptureStatistics &stats)
{
    return stats.total.wireBytes != stats.total.bytes;
}

QValueAxis *valueAxis(const char *title, const chartscale::ValueScale &scale)
{
    auto *axis = new QValueAxis;
    axis->setTitleText(latin1(title));
    axis->setRange(0, scale.top);
    axis->setTickCount(scale.ticks);
    axis->setLabelFormat(QString::fromStdString(scale.labelFormat));
    return axis;
}

QTableWidget *reportTable(const QStringList &headers)
{
    auto *table = new QTableWidget(0, int(headers.size()));
    table->setHorizontalHeaderLabels(headers);
    table->verticalHeader()->hide();
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setWordWrap(false);
    // A line of text per row, as a report reads.
    table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + kRowPadding);
    return table;
}

// Rows of cells; every column but the first holds numbers, set right as figures are.
void fillRows(QTableWidget *table, const std::vector<QStringList> &rows)
{
    table->clearContents();
    table->setRowCount(int(rows.size()));
    for (int r = 0; r < int(rows.size()); ++r) {
        const QStringList &cells = rows[std::size_t(r)];
        for (int c = 0; c < int(cells.size()) && c < table->columnCount(); ++c) {
            auto *item = new QTableWidgetItem(cells[c]);
            if (c > 0)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            table->setItem(r, c, item);
        }
    }
    table->resizeColumnsToContents();
}

std::vector<QStringList> addressRows(const std::vector<files::AddressTotal> &addresses)
{
    std::vector<QStringList> rows;
    for (const files::AddressTotal &a : addresses)
        rows.push_back(
            { a.text.empty() ? latin1(kNoAddress) : latin1(a.text), QString::number(a.packets) });
    return rows;
}

QString protocolWord(const std::string &word)
{
    return word.empty() ? latin1(kNoProtocolWord) : latin1(word);
}

// The bars: every word while they fit, else the busiest and one bar for the others.
std::vector<files::ProtocolTotal> barsOf(const std::vector<files::ProtocolTotal> &protocols)
{
    const std::size_t most = CaptureStatisticsWindow::kMostBars;
    if (protocols.size() <= most)
        return protocols;
    std::vector<files::ProtocolTotal> bars(
        protocols.begin(), protocols.begin() + std::ptrdiff_t(most - 1));
    files::ProtocolTotal others { kOtherWords, {} };
    for (auto it = protocols.begin() + std::ptrdiff_t(most - 1); it != protocols.end(); ++it)
        others.total.add(it->total);
    bars.push_back(std::move(others));
    return bars;
}

} // namespace

CaptureStatisticsWindow::CaptureStatisticsWindow(
    EventListModel &model, JobRunner &jobs, QWidget *parent)
    : OwnWindow(parent, kLayoutSection, QSize(kFirstWidth, kFirstHeight))
    , m_model(model)
    , m_jobs(jobs)
{
    setWindowTitle(latin1(kTitle));
    m_protocolView = new QChartView(new QChart, this);
    m_timeView = new QChartView(new QChart, this);
    for (QChartView *view : { m_protocolView, m_timeView }) {
        view->setRenderHint(QPainter::Antialiasing);
        view->setMinimumSize(kChartMinimumWidth, kChartMinimumHeight);
    }
    m_protocolView->chart()->setTitle(latin1(kProtocolChartTitle));
    m_timeView->chart()->setTitle(latin1(kTimeChartTitle));

    m_summary = reportTable({ QString(), QString() });
    m_summary->horizontalHeader()->hide(); // label and value
    m_sources = reportTable({ latin1(kTopSources), latin1(kPackets) });
    m_destinations = reportTable({ latin1(kTopDestinations), latin1(kPackets) });
    m_protocols
        = reportTable({ latin1(kProtocol), latin1(kPackets), latin1(kPacketsShare), latin1(kBytes),
            latin1(kBytesShare), latin1(kWireBytes), latin1(kWireBytes) + latin1(kShareSuffix) });
    auto *addresses = new QSplitter(Qt::Horizontal);
    addresses->addWidget(m_sources);
    addresses->addWidget(m_destinations);
    auto *report = new QSplitter(Qt::Vertical);
    report->addWidget(m_summary);
    report->addWidget(addresses);
    report->addWidget(m_protocols);

    auto *charts = new QSplitter(Qt::Vertical);
    charts->addWidget(m_protocolView);
    charts->addWidget(m_timeView);
    auto *split = new QSplitter(Qt::Horizontal);
    split->addWidget(charts);
    split->addWidget(report);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);

    auto *save = new QPushButton(latin1(kSavePicture));
    auto *copy = new QPushButton(latin1(kCopy));
    auto *close = new QPushButton(latin1(kClose));
    connect(save, &QPushButton::clicked, this, &CaptureStatisticsWindow::savePicture);
    connect(copy, &QPushButton::clicked, this, &CaptureStatisticsWindow::copyTable);
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(save);
    buttons->addWidget(copy);
    buttons->addWidget(close);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(split);
    layout->addLayout(buttons);
    restoreLayout();
    // The report's tables ask for more width than they need: share it out.
    const int chartsWidth = width() * kChartsShareOfWidth / 100;
    split->setSizes({ chartsWidth, width() - chartsWidth });
    // The main window's end closes this one too, so that its place is kept.
    if (auto *dialog = qobject_cast<QDialog *>(parent))
        connect(dialog, &QDialog::finished, this, &QWidget::close);

    m_follower = new RowsFollower(
        model, jobs, this,
        [this](const EventRows &rows, bool filtered) { return countJob(rows, filtered); },
        [this] { display(files::CaptureStatistics {}, false); });
    m_follower->start();
}

QChart *CaptureStatisticsWindow::protocolChart() const
{
    return m_protocolView->chart();
}

QChart *CaptureStatisticsWindow::timeChart() const
{
    return m_timeView->chart();
}

Job CaptureStatisticsWindow::countJob(const EventRows &rows, bool filtered)
{
    auto result = std::make_shared<std::optional<files::CaptureStatistics>>();
    QPointer<CaptureStatisticsWindow> self(this);
    Job job;
    job.label = QString::fromLatin1(kCountingLabel);
    job.work = [rows, result](
                   capture::JobProgress &progress) { *result = statisticsOfRows(rows, &progress); };
    job.finished = [self, result, filtered] {
        if (!self)
            return;
        if (*result)
            self->display(**result, filtered);
    };
    job.cancelled = [self] {
        if (!self)
            return;
        // A window with no figures yet goes with its count: left open, it
        // would stand empty, as if the capture held no traffic, and offer to
        // save and copy nothing. One with figures keeps them, as before.
        if (!self->m_stats)
            self->close();
    };
    return job;
}

void CaptureStatisticsWindow::display(const files::CaptureStatistics &stats, bool filtered)
{
    m_stats = stats;
    setWindowTitle(QString::fromLatin1(filtered ? kFilteredTitle : kTitle));
    fillProtocolChart(stats);
    fillTimeChart(stats);
    fillTable(stats);
}

void CaptureStatisticsWindow::fillProtocolChart(const files::CaptureStatistics &stats)
{
    QChart *chart = emptiedChart(m_protocolView);
    const bool cut = cutBySnapshotLength(stats);
    auto *packets = new QBarSet(latin1(kPackets));
    auto *bytes = new QBarSet(latin1(kBytes));
    auto *wireBytes = cut ? new QBarSet(latin1(kWireBytes)) : nullptr;
    const std::vector<files::ProtocolTotal> bars = barsOf(stats.protocols);
    QStringList categories;
    // Horizontal bars run from the bottom up: the largest goes last to sit on top.
    for (auto it = bars.rbegin(); it != bars.rend(); ++it) {
        // Its packets and their share; the bytes are the other bars and the table's.
        categories << QStringLiteral("%1  %2 (%3)")
                          .arg(protocolWord(it->word))
                          .arg(it->total.packets)
                          .arg(latin1(files::percentText(it->total.packets, stats.total.packets)));
        *packets << share(it->total.packets, stats.total.packets);
        *bytes << share(it->total.bytes, stats.total.bytes);
        if (wireBytes)
            *wireBytes << share(it->total.wireBytes, stats.total.wireBytes);
    }
    auto *series = new QHorizontalBarSeries;
    series->append(packets);
    series->append(bytes);
    if (wireBytes)
        series->append(wireBytes);
    chart->addSeries(series);
    auto *names = new QBarCategoryAxis;
    names->append(categories);
    chart->addAxis(names, Qt::AlignLeft);
    series->attachAxis(names);
    auto *shares = new QValueAxis;
    shares->setRange(0, 100);
    shares->setTickCount(11);
    shares->setLabelFormat(QStringLiteral("%.0f"));
    shares->setTitleText(latin1(kShareAxisTitle));
    chart->addAxis(shares, Qt::AlignBottom);
    series->attachAxis(shares);
    // Each label needs a line of its own and some space; one given less is cut to "...".
    const int lineHeight = QFontMetrics(names->labelsFont()).height();
    m_protocolView->setMinimumHeight(std::max(
        kChartMinimumHeight, kBarChartFrameHeight + int(bars.size()) * lineHeight * 3 / 2));
}

void CaptureStatisticsWindow::fillTimeChart(const files::CaptureStatistics &stats)
{
    QChart *chart = emptiedChart(m_timeView);
    const bool cut = cutBySnapshotLength(stats);
    // Rates over the time each bucket covers: the first and last may hold only part of their width.
    std::vector<double> packetRates, byteRates, wireRates;
    for (std::size_t i = 0; i < stats.buckets.size(); ++i) {
        const double seconds = files::bucketCoveredSeconds(stats, i);
        packetRates.push_back(double(stats.buckets[i].packets) / seconds);
        byteRates.push_back(double(stats.buckets[i].bytes) / seconds);
        wireRates.push_back(double(stats.buckets[i].wireBytes) / seconds);
    }
    const auto topOf = [](const std::vector<double> &rates) {
        return rates.empty() ? 0.0 : *std::max_element(rates.begin(), rates.end());
    };
    const chartscale::ValueScale packetScale
        = chartscale::valueScale(topOf(packetRates), chartscale::kCountUnits);
    const chartscale::ValueScale byteScale = chartscale::valueScale(
        std::max(topOf(byteRates), cut ? topOf(wireRates) : 0.0), chartscale::kByteRateUnits);
    const auto line = [&](const char *name, const std::vector<double> &rates, double divisor) {
        auto *series = new QLineSeries;
        series->setName(latin1(name));
        for (std::size_t i = 0; i < rates.size(); ++i)
            series->append(
                double(stats.bucketOrigin + std::int64_t(i) * stats.bucketSeconds) * 1000.0,
                rates[i] / divisor);
        // A single bucket is a point, not a line.
        series->setPointsVisible(rates.size() < 2);
        chart->addSeries(series);
        return series;
    };
    QLineSeries *packetLine = line(kPacketRate, packetRates, packetScale.divisor);
    std::vector<QLineSeries *> byteLines { line(kByteRate, byteRates, byteScale.divisor) };
    if (cut)
        byteLines.push_back(line(kWireByteRate, wireRates, byteScale.divisor));

    // Labels on bucket boundaries only, so no two read the same; the axis
    // runs on to the next boundary with a label when it must.
    auto *time = new QDateTimeAxis; // local time, as the list shows it
    const std::size_t buckets = std::max<std::size_t>(stats.buckets.size(), 1);
    chartscale::TimeSteps steps = chartscale::timeSteps(buckets, kMostTimeOfDayLabels);
    const bool dates = std::int64_t(steps.buckets) * stats.bucketSeconds >= kSecondsPerDay;
    if (dates)
        steps = chartscale::timeSteps(buckets, kMostDateLabels);
    time->setFormat(latin1(dates ? kDateFormat : kTimeOfDayFormat));
    time->setTitleText(
        latin1(kTimeAxisTitle).arg(latin1(files::bucketWidthText(stats.bucketSeconds))));
    const qint64 start = stats.bucketOrigin * 1000;
    const qint64 end
        = (stats.bucketOrigin + std::int64_t(steps.buckets) * stats.bucketSeconds) * 1000;
    time->setRange(QDateTime::fromMSecsSinceEpoch(start), QDateTime::fromMSecsSinceEpoch(end));
    time->setTickCount(int(steps.steps) + 1);
    chart->addAxis(time, Qt::AlignBottom);
    QValueAxis *packetAxis = valueAxis(kPacketRate, packetScale);
    QValueAxis *byteAxis = valueAxis(kByteRate, byteScale);
    chart->addAxis(packetAxis, Qt::AlignLeft);
    chart->addAxis(byteAxis, Qt::AlignRight);
    packetLine->attachAxis(time);
    packetLine->attachAxis(packetAxis);
    for (QLineSeries *byteLine : byteLines) {
        byteLine->attachAxis(time);
        byteLine->attachAxis(byteAxis);
    }
}

void CaptureStatisticsWindow::fillTable(const files::CaptureStatistics &stats)
{
    // The figures Copy puts on the clipboard, as a report: a list of label and
    // value, the busiest addresses, and every protocol with its counts and shares.
    std::vector<QStringList> summary;
    for (const auto &[label, value] : files::statisticsSummaryRows(stats))
        summary.push_back({ latin1(label), latin1(value) });
    fillRows(m_summary, summary);
    fillRows(m_sources, addressRows(stats.topSources));
    fillRows(m_destinations, addressRows(stats.topDestinations));
    std::vector<QStringList> protocols;
    for (const files::ProtocolTotal &p : stats.protocols) {
        protocols.push_back({ protocolWord(p.word), QString::number(p.total.packets),
            latin1(files::percentText(p.total.packets, stats.total.packets)),
            QString::number(p.total.bytes),
            latin1(files::percentText(p.total.bytes, stats.total.bytes)),
            QString::number(p.total.wireBytes),
            latin1(files::percentText(p.total.wireBytes, stats.total.wireBytes)) });
    }
    fillRows(m_protocols, protocols);
}

void CaptureStatisticsWindow::savePicture()
{
    // Charts lay themselves out on posted events: the picture shows them finished.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    const QPixmap top = m_protocolView->grab();
    const QPixmap bottom = m_timeView->grab();
    QImage image(std::max(top.width(), bottom.width()), top.height() + bottom.height(),
        QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.drawPixmap(0, 0, top);
    painter.drawPixmap(0, top.height(), bottom);
    painter.end();

    FilePrompt prompt;
    prompt.mode = FilePrompt::Mode::Save;
    prompt.title = QString::fromLatin1(kSavePictureTitle);
    prompt.directory = files::documentsFolder();
    prompt.initialName = QString::fromLatin1(kPictureName);
    prompt.nameFilters = QStringList { QString::fromLatin1(kPngFilter) };
    prompt.defaultSuffix = QStringLiteral("png");
    const QString path = Prompter::current().filePath(this, prompt);
    if (path.isEmpty())
        return;
    // Written beside the target and renamed over it: a failure leaves no half picture.
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && image.save(&file, "PNG") && file.commit())
        return;
    const QString reason = file.errorString();
    file.cancelWriting();
    Prompter::current().message(
        this, QString::fromLatin1(kSavePictureFailed).arg(path, reason), PromptIcon::Error);
}

void CaptureStatisticsWindow::copyTable()
{
    if (m_stats)
        PutTextOnClipboard(files::statisticsText(*m_stats));
}
