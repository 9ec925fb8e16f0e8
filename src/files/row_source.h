// The event list as the report and the clipboard commands read it: header
// texts and cell texts in the list's current order. Texts are single-byte
// (windows-1252) text, exactly as they go into the report or the clipboard.
#pragma once

#include <string>

namespace files {

class RowSource
{
public:
    virtual ~RowSource() = default;
    virtual int columnCount() const = 0;
    virtual int rowCount() const = 0;
    virtual std::string headerText(int column) const = 0;
    // Replaces out with the text of one cell; called once per cell, so a
    // buffer reused across calls saves an allocation per cell.
    virtual void cellText(int row, int column, std::string &out) const = 0;
};

} // namespace files
