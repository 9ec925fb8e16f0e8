// The packet counter: a read-only edit box, right-aligned, whose text must
// always be read whole ("4294967295 packets (4294967295 dropped)" too). A
// text wider than the box takes the free room beside it, and when one line
// is still too narrow, a second line below.
#pragma once

#include <QLineEdit>
#include <QRect>

class PacketCounterBox : public QLineEdit
{
    Q_OBJECT
public:
    explicit PacketCounterBox(QWidget *parent = nullptr);

    // The box's own place is its geometry now; room is the free area around
    // it (in the parent) that a long text may take.
    void setRoom(const QRect &room);
    // The lines the text is shown on (1 or 2).
    int shownLines() const { return m_lines; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void fitText();
    // Whether text fits one line of a box of this size.
    bool fitsOneLine(const QString &text, const QSize &size) const;
    // The text broken into two lines: before its parenthesis, else at its last space.
    QString twoLines() const;

    QRect m_own;
    QRect m_room;
    int m_lines = 1;
};
