// Shows a stream's lines as a pager makes them: only the lines on screen
// are made, so a stream of gigabytes scrolls as freely as a short one. The
// scroll bar stands for the stream's units (a byte each); a drag jumps to
// the line holding the unit, the arrows, wheel and page keys move by lines.
#pragma once

#include "streams/stream_pager.h"

#include <QAbstractScrollArea>
#include <QColor>

#include <memory>

class StreamLinesView : public QAbstractScrollArea
{
    Q_OBJECT
public:
    explicit StreamLinesView(QWidget *parent = nullptr);

    // Shows pager's lines from the top (null: nothing).
    void setPager(std::shared_ptr<const streams::StreamPager> pager);
    // The pager took in more chunks: the scroll range grows, the place stays.
    void streamGrew();

    // The lines on screen, as shown (tests).
    std::vector<streams::StreamLine> shownLines() const;
    int linesPerPage() const;
    void scrollLines(int count); // down when positive
    void scrollToUnit(std::uint64_t unit);

    static QColor textColour(streams::Direction direction);
    static QColor backgroundColour(streams::Direction direction);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void updateScrollBar();
    void onScrollAction(int action);
    void onScrollValue(int value);

    std::shared_ptr<const streams::StreamPager> m_pager;
    streams::StreamPlace m_top;
    std::uint64_t m_unitsPerStep = 1; // the scroll bar's int range holds any stream
    bool m_settingBar = false;
};
