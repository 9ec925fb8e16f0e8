#include "ui/capture_statistics_window.h"

#include "files/file_dialogs.h"
#include "ui/clipboard_put.h"
#include "eventlist/event_list_model.h"
#include "eventlist/row_statistics.h"
#include "ui/job_runner.h"
#include "ui/prompter.h"

#include <QtCharts/QBarCategoryAxis>
#include <QtCharts/QBarSet>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QDateTimeAxis>
#include <QtCharts/QHorizontalBarSeries>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>

#include <QCoreApplication>
#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QSaveFile>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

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
// Times of day while the capture lasts less than a day, dates beyond.
constexpr char kTimeOfDayFormat[] = "hh:mm:ss";
constexpr char kDateFormat[] = "MM/dd/yy hh:mm";
constexpr char kNoProtocolWord[] = "(no name)"; // a Protocol cell left empty
constexpr int kCoalesceMilliseconds = 100;

QString latin1(const std::string &text)
{
    return QString::fromLatin1(text.data(), qsizetype(text.size()));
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

QValueAxis *rateAxis(const char *title, double top)
{
    auto *axis = new QValueAxis;
    axis->setTitleText(QString::fromLatin1(title));
    axis->setRange(0, std::max(1.0, top * 1.05));
    axis->applyNiceNumbers();
    axis->setLabelFormat(QStringLiteral("%.4g"));
    return axis;
}

} // namespace

CaptureStatisticsWindow::CaptureStatisticsWindow(EventListModel &model, JobRunner &jobs, QWidget *parent)
    : QWidget(parent, Qt::Window), m_model(model), m_jobs(jobs)
{
    setWindowTitle(QString::fromLatin1(kTitle));
    m_protocolView = new QChartView(new QChart, this);
    m_timeView = new QChartView(new QChart, this);
    for (QChartView *view : { m_protocolView, m_timeView }) {
        view->setRenderHint(QPainter::Antialiasing);
        view->setMinimumSize(480, 260);
    }
    m_protocolView->chart()->setTitle(QString::fromLatin1(kProtocolChartTitle));
    m_timeView->chart()->setTitle(QString::fromLatin1(kTimeChartTitle));

    m_table = new QTableWidget(this);
    m_table->horizontalHeader()->hide();
    m_table->verticalHeader()->hide();
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);

    auto *charts = new QSplitter(Qt::Vertical);
    charts->addWidget(m_protocolView);
    charts->addWidget(m_timeView);
    auto *split = new QSplitter(Qt::Horizontal);
    split->addWidget(charts);
    split->addWidget(m_table);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);

    auto *save = new QPushButton(QString::fromLatin1(kSavePicture));
    auto *copy = new QPushButton(QString::fromLatin1(kCopy));
    auto *close = new QPushButton(QString::fromLatin1(kClose));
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
    resize(1100, 720);

    m_coalesce.setSingleShot(true);
    m_coalesce.setInterval(kCoalesceMilliseconds);
    connect(&m_coalesce, &QTimer::timeout, this, &CaptureStatisticsWindow::startUpdate);
    // Whatever changes the rows: rebuilds, loads, clears, filters, rows appended in batches.
    connect(&m_model, &QAbstractItemModel::modelReset, this, &CaptureStatisticsWindow::requestUpdate);
    connect(&m_model, &QAbstractItemModel::rowsInserted, this, &CaptureStatisticsWindow::requestUpdate);
    connect(&m_model, &QAbstractItemModel::rowsRemoved, this, &CaptureStatisticsWindow::requestUpdate);
    connect(&m_model, &QAbstractItemModel::layoutChanged, this, &CaptureStatisticsWindow::requestUpdate);
    // A count asked for while another job ran starts when the runner is free.
    connect(&m_jobs, &JobRunner::busyChanged, this, [this](bool busy) {
        if (!busy && m_pending)
            m_coalesce.start();
    });
    m_pending = true;
    startUpdate();
}

QChart *CaptureStatisticsWindow::protocolChart() const
{
    return m_protocolView->chart();
}

QChart *CaptureStatisticsWindow::timeChart() const
{
    return m_timeView->chart();
}

void CaptureStatisticsWindow::requestUpdate()
{
    m_pending = true;
    m_coalesce.start();
}

void CaptureStatisticsWindow::startUpdate()
{
    if (!m_pending || m_jobs.isBusy())
        return;
    m_pending = false;
    // The rows as they are now; the job reads them while the list moves on.
    const EventRows rows = m_model.snapshot();
    if (!rows.file() || rows.isHintRow() || rows.order().empty()) {
        display(files::CaptureStatistics {}, false);
        return;
    }
    const bool filtered = rows.order().size() != rows.offsets().size();
    auto result = std::make_shared<std::optional<files::CaptureStatistics>>();
    QPointer<CaptureStatisticsWindow> self(this);
    Job job;
    job.label = QString::fromLatin1(kCountingLabel);
    job.work = [rows, result](capture::JobProgress &progress) {
        *result = statisticsOfRows(rows, &progress);
    };
    job.finished = [self, result, filtered] {
        if (!self)
            return;
        self->m_counting = false;
        if (*result)
            self->display(**result, filtered);
    };
    job.cancelled = [self] {
        if (self)
            self->m_counting = false;
    };
    m_counting = m_jobs.start(std::move(job));
    if (!m_counting)
        m_pending = true; // busyChanged(false) brings it back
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
    auto *packets = new QBarSet(QStringLiteral("Packets"));
    auto *bytes = new QBarSet(QStringLiteral("Bytes"));
    QStringList categories;
    // Horizontal bars run from the bottom up: the largest goes last to sit on top.
    for (auto it = stats.protocols.rbegin(); it != stats.protocols.rend(); ++it) {
        const QString word = it->word.empty() ? QString::fromLatin1(kNoProtocolWord) : latin1(it->word);
        // Its packets and their share; the bytes are the second bar and the table's.
        categories << QStringLiteral("%1  %2 (%3)")
                              .arg(word)
                              .arg(it->total.packets)
                              .arg(latin1(files::percentText(it->total.packets, stats.total.packets)));
        *packets << share(it->total.packets, stats.total.packets);
        *bytes << share(it->total.bytes, stats.total.bytes);
    }
    auto *series = new QHorizontalBarSeries;
    series->append(packets);
    series->append(bytes);
    chart->addSeries(series);
    auto *names = new QBarCategoryAxis;
    names->append(categories);
    chart->addAxis(names, Qt::AlignLeft);
    series->attachAxis(names);
    auto *shares = new QValueAxis;
    shares->setRange(0, 100);
    shares->setTickCount(11);
    shares->setLabelFormat(QStringLiteral("%.0f"));
    shares->setTitleText(QString::fromLatin1(kShareAxisTitle));
    chart->addAxis(shares, Qt::AlignBottom);
    series->attachAxis(shares);
}

void CaptureStatisticsWindow::fillTimeChart(const files::CaptureStatistics &stats)
{
    QChart *chart = emptiedChart(m_timeView);
    auto *packetRate = new QLineSeries;
    auto *byteRate = new QLineSeries;
    packetRate->setName(QStringLiteral("Packets/s"));
    byteRate->setName(QStringLiteral("Bytes/s"));
    const double width = double(stats.bucketSeconds);
    double topPackets = 0, topBytes = 0;
    for (std::size_t i = 0; i < stats.buckets.size(); ++i) {
        const double at = double(stats.bucketOrigin + std::int64_t(i) * stats.bucketSeconds) * 1000.0;
        const double p = double(stats.buckets[i].packets) / width;
        const double b = double(stats.buckets[i].bytes) / width;
        packetRate->append(at, p);
        byteRate->append(at, b);
        topPackets = std::max(topPackets, p);
        topBytes = std::max(topBytes, b);
    }
    // A single bucket is a point, not a line.
    packetRate->setPointsVisible(stats.buckets.size() < 2);
    byteRate->setPointsVisible(stats.buckets.size() < 2);
    chart->addSeries(packetRate);
    chart->addSeries(byteRate);

    auto *time = new QDateTimeAxis; // local time, as the list shows it
    const bool withinADay = stats.lastMicros - stats.firstMicros < std::int64_t(86400) * 1000000;
    time->setFormat(QString::fromLatin1(withinADay ? kTimeOfDayFormat : kDateFormat));
    time->setTitleText(QString::fromLatin1(kTimeAxisTitle).arg(latin1(files::bucketWidthText(stats.bucketSeconds))));
    const qint64 start = stats.bucketOrigin * 1000;
    const qint64 end = (stats.bucketOrigin + std::int64_t(std::max<std::size_t>(stats.buckets.size(), 1))
                        * stats.bucketSeconds) * 1000;
    time->setRange(QDateTime::fromMSecsSinceEpoch(start), QDateTime::fromMSecsSinceEpoch(end));
    time->setTickCount(5);
    chart->addAxis(time, Qt::AlignBottom);
    QValueAxis *packetAxis = rateAxis("Packets/s", topPackets);
    QValueAxis *byteAxis = rateAxis("Bytes/s", topBytes);
    chart->addAxis(packetAxis, Qt::AlignLeft);
    chart->addAxis(byteAxis, Qt::AlignRight);
    packetRate->attachAxis(time);
    packetRate->attachAxis(packetAxis);
    byteRate->attachAxis(time);
    byteRate->attachAxis(byteAxis);
}

void CaptureStatisticsWindow::fillTable(const files::CaptureStatistics &stats)
{
    // The table shows exactly the lines that Copy puts on the clipboard.
    const std::string text = files::statisticsText(stats);
    std::vector<QStringList> lines;
    int columns = 0;
    for (std::size_t begin = 0; begin < text.size();) {
        std::size_t end = text.find("\r\n", begin);
        QStringList cells = latin1(text.substr(begin, end - begin)).split(QLatin1Char('\t'));
        cells.removeLast(); // every cell is followed by a tab
        columns = std::max(columns, int(cells.size()));
        lines.push_back(cells);
        begin = end + 2;
    }
    m_table->clear();
    m_table->setRowCount(int(lines.size()));
    m_table->setColumnCount(columns);
    for (int r = 0; r < int(lines.size()); ++r) {
        for (int c = 0; c < int(lines[std::size_t(r)].size()); ++c)
            m_table->setItem(r, c, new QTableWidgetItem(lines[std::size_t(r)][c]));
    }
    m_table->resizeColumnsToContents();
}

void CaptureStatisticsWindow::savePicture()
{
    // Charts lay themselves out on posted events: the picture shows them finished.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    const QPixmap top = m_protocolView->grab();
    const QPixmap bottom = m_timeView->grab();
    QImage image(std::max(top.width(), bottom.width()), top.height() + bottom.height(), QImage::Format_RGB32);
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
    Prompter::current().message(this, QString::fromLatin1(kSavePictureFailed).arg(path, reason), PromptIcon::Error);
}

void CaptureStatisticsWindow::copyTable()
{
    if (m_stats)
        PutTextOnClipboard(files::statisticsText(*m_stats));
}
