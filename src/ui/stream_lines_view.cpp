#include "ui/stream_lines_view.h"

#include <QFontDatabase>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include <limits>

namespace {
constexpr int kWheelLines = 3;
constexpr int kMargin = 4;
} // namespace

StreamLinesView::StreamLinesView(QWidget *parent)
    : QAbstractScrollArea(parent)
{
    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setAutoFillBackground(true);
    connect(
        verticalScrollBar(), &QScrollBar::actionTriggered, this, &StreamLinesView::onScrollAction);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &StreamLinesView::onScrollValue);
}

QColor StreamLinesView::textColour(streams::Direction direction)
{
    return direction == streams::Direction::AToB ? QColor(0x7F, 0x00, 0x00)
                                                 : QColor(0x00, 0x00, 0x7F);
}

QColor StreamLinesView::backgroundColour(streams::Direction direction)
{
    return direction == streams::Direction::AToB ? QColor(0xFB, 0xED, 0xED)
                                                 : QColor(0xED, 0xED, 0xFB);
}

void StreamLinesView::setPager(std::shared_ptr<const streams::StreamPager> pager)
{
    m_pager = std::move(pager);
    m_top = {};
    updateScrollBar();
    viewport()->update();
}

void StreamLinesView::streamGrew()
{
    updateScrollBar();
    viewport()->update();
}

int StreamLinesView::linesPerPage() const
{
    return std::max(1, (viewport()->height() - kMargin) / fontMetrics().lineSpacing());
}

std::vector<streams::StreamLine> StreamLinesView::shownLines() const
{
    if (!m_pager)
        return {};
    streams::StreamPlace place = m_top;
    return m_pager->lines(place, std::size_t(linesPerPage()) + 1);
}

void StreamLinesView::updateScrollBar()
{
    const std::uint64_t units = m_pager ? m_pager->units() : 0;
    constexpr std::uint64_t kMostSteps = std::numeric_limits<int>::max() / 2;
    m_unitsPerStep = units / kMostSteps + 1;
    m_settingBar = true;
    QScrollBar *bar = verticalScrollBar();
    bar->setRange(0, units == 0 ? 0 : int((units - 1) / m_unitsPerStep));
    bar->setPageStep(
        int(std::max<std::uint64_t>(1, 40u * std::uint64_t(linesPerPage()) / m_unitsPerStep)));
    bar->setSingleStep(1);
    bar->setValue(m_pager ? int(m_pager->unitOf(m_top) / m_unitsPerStep) : 0);
    m_settingBar = false;
}

void StreamLinesView::scrollLines(int count)
{
    if (!m_pager)
        return;
    if (count < 0) {
        m_top = m_pager->linesBefore(m_top, std::size_t(-count));
    } else {
        streams::StreamPlace place = m_top;
        m_pager->lines(place, std::size_t(count));
        // The last page stays full: the last line never rises above the bottom.
        const streams::StreamPlace lastPage = m_pager->linesBefore(
            streams::StreamPlace { std::numeric_limits<std::size_t>::max() / 2, 0 },
            std::size_t(linesPerPage()));
        const auto before = [](const streams::StreamPlace &x, const streams::StreamPlace &y) {
            return x.chunk < y.chunk || (x.chunk == y.chunk && x.offset < y.offset);
        };
        if (before(lastPage, place))
            place = before(m_top, lastPage) ? lastPage : m_top;
        m_top = place;
    }
    updateScrollBar();
    viewport()->update();
}

void StreamLinesView::scrollToUnit(std::uint64_t unit)
{
    if (!m_pager)
        return;
    m_top = m_pager->lineAtUnit(unit);
    updateScrollBar();
    viewport()->update();
}

void StreamLinesView::onScrollAction(int action)
{
    int lines = 0;
    switch (action) {
    case QAbstractSlider::SliderSingleStepAdd:
        lines = 1;
        break;
    case QAbstractSlider::SliderSingleStepSub:
        lines = -1;
        break;
    case QAbstractSlider::SliderPageStepAdd:
        lines = linesPerPage() - 1;
        break;
    case QAbstractSlider::SliderPageStepSub:
        lines = -(linesPerPage() - 1);
        break;
    default:
        return; // drags and jumps: the value says where
    }
    // The step is the lines', not the bar's own.
    m_settingBar = true;
    verticalScrollBar()->setSliderPosition(verticalScrollBar()->value());
    m_settingBar = false;
    scrollLines(lines);
}

void StreamLinesView::onScrollValue(int value)
{
    if (m_settingBar || !m_pager)
        return;
    m_top = m_pager->lineAtUnit(std::uint64_t(value) * m_unitsPerStep);
    viewport()->update();
}

void StreamLinesView::wheelEvent(QWheelEvent *event)
{
    const int notches = event->angleDelta().y() / 120;
    if (notches != 0)
        scrollLines(-notches * kWheelLines);
    event->accept();
}

void StreamLinesView::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Down:
        scrollLines(1);
        break;
    case Qt::Key_Up:
        scrollLines(-1);
        break;
    case Qt::Key_PageDown:
        scrollLines(linesPerPage() - 1);
        break;
    case Qt::Key_PageUp:
        scrollLines(-(linesPerPage() - 1));
        break;
    case Qt::Key_Home:
        scrollToUnit(0);
        break;
    case Qt::Key_End:
        if (m_pager) {
            m_top = m_pager->linesBefore(
                streams::StreamPlace { std::numeric_limits<std::size_t>::max() / 2, 0 },
                std::size_t(linesPerPage()));
            updateScrollBar();
            viewport()->update();
        }
        break;
    default:
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    event->accept();
}

void StreamLinesView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateScrollBar();
}

void StreamLinesView::paintEvent(QPaintEvent *)
{
    QPainter painter(viewport());
    const int lineHeight = fontMetrics().lineSpacing();
    int y = kMargin / 2;
    QFont holeFont = font();
    holeFont.setItalic(true);
    for (const streams::StreamLine &line : shownLines()) {
        const QRect row(0, y, viewport()->width(), lineHeight);
        painter.fillRect(row, backgroundColour(line.direction));
        painter.setPen(
            line.hole ? palette().color(QPalette::PlaceholderText) : textColour(line.direction));
        painter.setFont(line.hole ? holeFont : font());
        painter.drawText(row.adjusted(kMargin, 0, 0, 0),
            Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
            QString::fromLatin1(line.text.data(), qsizetype(line.text.size())));
        y += lineHeight;
    }
}
