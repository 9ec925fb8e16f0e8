/*
 * Walks one index in from each end of the text past blanks and returns what lies between, inner
 * blanks included.
 */
#include "eventlist/search_blanks.h"

namespace {
bool isBlank(QChar c)
{
    switch (c.unicode()) {
    case ' ':
    case '\t':
    case '\r':
    case '\n':
    case '\v':
    case '\f':
        return true;
    default:
        return false;
    }
}
} // namespace

QString trimSearchBlanks(const QString &text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isBlank(text.at(start)))
        ++start;
    // For a text of blanks alone start has already reached end, so nothing is read here and the
    // result is empty.
    while (end > start && isBlank(text.at(end - 1)))
        --end;
    return text.mid(start, end - start);
}
