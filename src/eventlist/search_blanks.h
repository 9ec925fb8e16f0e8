// The one trimming both find dialogs apply to a confirmed search text.
#pragma once

#include <QString>

// Drops space, tab, carriage return, line feed, vertical tab and form feed at
// both ends; other white space (no-break space, ...) is part of the text.
QString trimSearchBlanks(const QString &text);
