/*
 * Picks the first of three places that shows the whole text: the box's own rectangle, the full
 * width of the room on the box's own line, or the whole room with two lines. Every new text starts
 * the choice again from the own rectangle, so the box shrinks back when its text gets shorter.
 * QLineEdit paints a single line itself; two lines are drawn here, because a line edit has just
 * one.
 */
#include "ui/packet_counter_box.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>

namespace {
// The edit box's own margin between its contents rectangle and its text.
constexpr int kTextMargin = 2;
}

PacketCounterBox::PacketCounterBox(QWidget *parent)
    : QLineEdit(parent)
{
    setReadOnly(true);
    setAlignment(Qt::AlignRight);
    setFocusPolicy(Qt::NoFocus);
    connect(this, &QLineEdit::textChanged, this, &PacketCounterBox::fitText);
}

void PacketCounterBox::setRoom(const QRect &room)
{
    // The current geometry becomes the place the box returns to, so call this while the box sits
    // there, not while a long text has widened it.
    m_own = geometry();
    m_room = room;
    fitText();
}

bool PacketCounterBox::fitsOneLine(const QString &text, const QSize &size) const
{
    QStyleOptionFrame option;
    initStyleOption(&option);
    option.rect = QRect(QPoint(0, 0), size);
    const QRect contents = style()->subElementRect(QStyle::SE_LineEditContents, &option, this);
    const QMargins margins = textMargins();
    // With a contents width of 100 and no text margins, room is 96, so a text up to 94 pixels wide
    // fits.
    const int room = contents.width() - margins.left() - margins.right() - 2 * kTextMargin;
    // The edit box keeps a pixel for its cursor and one more.
    return fontMetrics().horizontalAdvance(text) + 2 <= room;
}

QString PacketCounterBox::twoLines() const
{
    QString shown = text();
    qsizetype at = shown.indexOf(QStringLiteral(" ("));
    if (at < 0)
        at = shown.lastIndexOf(QLatin1Char(' '));
    // The space is replaced, not kept: "12 packets (3 dropped)" becomes "12 packets" above "(3
    // dropped)".
    if (at >= 0)
        shown[at] = QLatin1Char('\n');
    return shown;
}

void PacketCounterBox::fitText()
{
    if (m_room.isNull())
        return;
    QRect place = m_own;
    m_lines = 1;
    if (!fitsOneLine(text(), m_own.size())) {
        // The free room to the right first, on the box's own line.
        place = QRect(m_room.left(), m_own.top(), m_room.width(), m_own.height());
        if (!fitsOneLine(text(), place.size())) {
            place = m_room;
            m_lines = 2;
        }
    }
    if (place != geometry())
        setGeometry(place);
    // Needed even when the place is unchanged, since m_lines may have changed and with it the way
    // of painting.
    update();
}

void PacketCounterBox::paintEvent(QPaintEvent *event)
{
    if (m_lines == 1) {
        QLineEdit::paintEvent(event);
        return;
    }
    QPainter painter(this);
    QStyleOptionFrame option;
    initStyleOption(&option);
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &option, &painter, this);
    const QRect contents = style()->subElementRect(QStyle::SE_LineEditContents, &option, this)
                               .marginsRemoved(textMargins())
                               .adjusted(kTextMargin, 0, -kTextMargin, 0);
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Text));
    painter.drawText(contents, int(Qt::AlignRight | Qt::AlignVCenter), twoLines());
}
