#include "ui/follow_stream_window.h"

#include "capture/settings_store.h"
#include "decode/address_text.h"
#include "files/checked_file.h"
#include "files/file_dialogs.h"
#include "files/file_error.h"
#include "streams/direction_writer.h"
#include "ui/job_runner.h"
#include "ui/notice_display.h"
#include "ui/prompter.h"
#include "ui/stream_lines_view.h"
#include "ui/window_layout.h"

#include <QComboBox>
#include <QDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace {
QString endText(const streams::Endpoint &end, bool ipv6)
{
    const std::string address
        = ipv6 ? decode::Ipv6Text(end.address.data()) : decode::Ipv4Text(end.address.data());
    return ipv6 ? QStringLiteral("[%1]:%2").arg(QString::fromStdString(address)).arg(end.port)
                : QStringLiteral("%1:%2").arg(QString::fromStdString(address)).arg(end.port);
}

} // namespace

FollowStreamWindow::FollowStreamWindow(std::shared_ptr<const capture::CaptureFile> file,
    std::uint32_t packet, JobRunner &jobs, QWidget *parent)
    : OwnWindow(parent, kLayoutSection, QSize(kFirstWidth, kFirstHeight))
    , m_file(std::move(file))
    , m_packet(packet)
    , m_jobs(jobs)
    , m_index(std::make_shared<streams::StreamIndex>())
{
    setWindowTitle(QString::fromLatin1(kTitle));
    m_endsLabel = new QLabel(QString::fromLatin1(kReading), this);
    m_endsLabel->setTextFormat(Qt::RichText);
    m_lines = new StreamLinesView(this);
    m_viewBox = new QComboBox(this);
    m_viewBox->addItem(QString::fromLatin1(kTextView), int(streams::StreamView::Text));
    m_viewBox->addItem(QString::fromLatin1(kHexView), int(streams::StreamView::HexDump));
    m_viewBox->addItem(QString::fromLatin1(kRawView), int(streams::StreamView::Raw));
    m_endBox = new QComboBox(this);
    m_endBox->addItem(QStringLiteral("A"), int(streams::Direction::AToB));
    m_endBox->addItem(QStringLiteral("B"), int(streams::Direction::BToA));
    m_saveButton = new QPushButton(QString::fromLatin1(kSaveAs), this);
    auto *closeButton = new QPushButton(QString::fromLatin1(kClose), this);

    auto *controls = new QHBoxLayout;
    controls->addWidget(new QLabel(QString::fromLatin1(kViewLabel), this));
    controls->addWidget(m_viewBox);
    controls->addWidget(new QLabel(QString::fromLatin1(kEndLabel), this));
    controls->addWidget(m_endBox);
    controls->addStretch(1);
    controls->addWidget(m_saveButton);
    controls->addWidget(closeButton);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_endsLabel);
    layout->addWidget(m_lines, 1);
    layout->addLayout(controls);

    connect(m_viewBox, &QComboBox::currentIndexChanged, this, &FollowStreamWindow::rebuildPager);
    connect(m_endBox, &QComboBox::currentIndexChanged, this, [this] {
        if (m_pager && m_pager->view() == streams::StreamView::Raw)
            rebuildPager();
    });
    connect(m_saveButton, &QPushButton::clicked, this, &FollowStreamWindow::saveAs);
    connect(closeButton, &QPushButton::clicked, this, &QWidget::close);
    // The main window's end closes this one too, so that its place is kept.
    if (auto *dialog = qobject_cast<QDialog *>(parent))
        connect(dialog, &QDialog::finished, this, &QWidget::close);
    restoreLayout();
    rebuildPager();
}

bool FollowStreamWindow::start()
{
    if (m_jobs.refuseWhileBusy(this))
        return false;
    Job job;
    job.label = QString::fromLatin1(kReading);
    job.work = [index = m_index, file = m_file, packet = m_packet](capture::JobProgress &progress) {
        streams::buildStreamIndex(*file, packet, *index, &progress);
    };
    QPointer<FollowStreamWindow> self(this);
    job.tick = [self] {
        if (self)
            self->takeNewChunks();
    };
    job.finished = job.tick;
    job.cancelled = [self] {
        if (!self)
            return;
        self->m_stopped = true;
        self->takeNewChunks();
        if (self->m_generation == 0)
            self->m_endsLabel->clear();
    };
    return m_jobs.start(std::move(job));
}

void FollowStreamWindow::takeNewChunks()
{
    const std::size_t before = m_chunks.size();
    m_progress = m_index->takeNew(m_generation, m_chunks);
    const bool restarted = m_progress.generation != m_generation;
    m_generation = m_progress.generation;
    if (m_generation != 0)
        m_endsLabel->setText(endsText());
    if (!m_pager)
        return;
    if (restarted || m_chunks.size() < before) {
        rebuildPager();
    } else if (m_chunks.size() != before) {
        m_pager->update();
        m_lines->streamGrew();
    }
}

QString FollowStreamWindow::endsText() const
{
    const bool ipv6 = m_progress.ends.ipv6;
    const QString protocol = m_progress.ends.transport == streams::Transport::Tcp
        ? QStringLiteral("TCP")
        : QStringLiteral("UDP");
    const auto coloured = [](const QString &text, streams::Direction direction) {
        return QStringLiteral("<span style=\"color:%1; background:%2\">&nbsp;%3&nbsp;</span>")
            .arg(StreamLinesView::textColour(direction).name(),
                StreamLinesView::backgroundColour(direction).name(), text.toHtmlEscaped());
    };
    return protocol + QStringLiteral(" ")
        + coloured(
            QStringLiteral("A: ") + endText(m_progress.ends.a, ipv6), streams::Direction::AToB)
        + QStringLiteral(" ")
        + coloured(
            QStringLiteral("B: ") + endText(m_progress.ends.b, ipv6), streams::Direction::BToA)
        + (m_stopped ? QString::fromLatin1(kStopped) : QString());
}

std::optional<streams::Direction> FollowStreamWindow::shownEnd() const
{
    const auto view = streams::StreamView(m_viewBox->currentData().toInt());
    if (view != streams::StreamView::Raw)
        return std::nullopt;
    return streams::Direction(m_endBox->currentData().toInt());
}

void FollowStreamWindow::rebuildPager()
{
    const auto view = streams::StreamView(m_viewBox->currentData().toInt());
    const bool tcp = m_progress.ends.transport == streams::Transport::Tcp;
    auto read = [file = m_file](const streams::StreamChunk &chunk, std::uint64_t offset,
                    std::size_t count, std::uint8_t *out) {
        return streams::readChunkBytes(*file, chunk, offset, count, out);
    };
    m_pager
        = std::make_shared<streams::StreamPager>(m_chunks, std::move(read), view, tcp, shownEnd());
    m_lines->setPager(m_pager);
}

void FollowStreamWindow::saveAs()
{
    if (m_jobs.refuseWhileBusy(this))
        return;
    const auto direction = streams::Direction(m_endBox->currentData().toInt());
    FilePrompt prompt;
    prompt.mode = FilePrompt::Mode::Save;
    prompt.title = QString::fromLatin1(kSaveTitle);
    prompt.initialName = direction == streams::Direction::AToB ? QStringLiteral("stream-a.bin")
                                                               : QStringLiteral("stream-b.bin");
    prompt.directory = files::documentsFolder();
    prompt.nameFilters = { QString::fromLatin1(kAllFiles) };
    prompt.confirmOverwrite = true;
    const QString path = Prompter::current().filePath(this, prompt);
    if (path.isEmpty())
        return;
    struct Outcome
    {
        int error = 0;
        bool unreadable = false;
        std::shared_ptr<const files::HeldFile> replaced;
    };
    auto outcome = std::make_shared<Outcome>();
    Job job;
    job.label = QString::fromLatin1(kSaveTitle);
    job.work = [outcome, file = m_file, chunks = m_chunks, direction,
                   destination = path.toStdString()](capture::JobProgress &progress) {
        files::CheckedFile out;
        outcome->error = out.createTemporaryBeside(destination);
        if (outcome->error != 0)
            return;
        // Every write is checked by the sink; the close and the rename by commit().
        const auto written = streams::writeDirectionBytes(*file, chunks, direction,
            streams::descriptorSink(out.descriptor()), nullptr, &progress);
        if (!written.ok()) {
            // A temporary file never replaces the destination unless it is whole.
            out.abort();
            outcome->error = written.error;
            outcome->unreadable = written.unreadable;
            return;
        }
        outcome->error = out.commit();
        outcome->replaced = out.takeReplaced();
    };
    QPointer<FollowStreamWindow> self(this);
    job.finished = [self, outcome] {
        if (outcome->replaced)
            files::closeInBackground(std::move(outcome->replaced));
        if (!self)
            return;
        if (outcome->unreadable)
            Prompter::current().message(self, QString::fromLatin1(kUnreadable), PromptIcon::Error);
        else if (outcome->error != 0)
            showNotice(self, files::ReportFileError(outcome->error));
    };
    m_jobs.start(std::move(job));
}
