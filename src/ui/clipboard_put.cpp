#include "ui/clipboard_put.h"

#include <QApplication>
#include <QClipboard>
#include <QString>

bool PutTextOnClipboard(const std::string &text)
{
    if (text.empty())
        return false;
    QClipboard *clipboard = QApplication::clipboard();
    if (!clipboard)
        return false;
    // The list's cell strings are the same single-byte texts read as Latin-1.
    clipboard->setText(QString::fromLatin1(text.data(), qsizetype(text.size())));
    return true;
}
