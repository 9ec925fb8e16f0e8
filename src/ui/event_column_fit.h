// Widths of the event list's columns that hold for every row, where
// measuring the cells would fit only the rows around the screen.
//
// "No." and "Timestamp" follow from the count of packets and the longest
// packet: their texts are digits in fixed places. The other columns take the
// widest cells a pass over all rows found (WidestCells).
#pragma once

#include "eventlist/widest_cells.h"

#include <QString>

#include <functional>
#include <memory>

class EventListModel;
class QFont;

class EventColumnFit
{
public:
    // The width a cell showing text takes in the view, margins included.
    using CellWidth = std::function<int(const QString &text)>;

    // The advances of font's characters, for a pass off the UI thread.
    static std::shared_ptr<const CharAdvances> advancesOf(const QFont &font);

    // The widest cells of the rows now listed; forgotten when the rows are replaced.
    void setWidest(WidestCells widest) { m_widest = std::move(widest); }
    void forget() { m_widest = WidestCells(); }

    // The width column needs for every row of model (0 when there are no
    // packets: the rows on screen are all there is).
    int width(int column, const EventListModel &model, const QFont &font, const CellWidth &cellWidth) const;

private:
    WidestCells m_widest;
};
