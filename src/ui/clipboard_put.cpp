#include "ui/clipboard_put.h"

#include "eventlist/background_release.h"

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QMimeData>
#include <QString>

#include <utility>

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

namespace {
// The mapped text as the clipboard's data: the bytes are not copied; the
// mapping lives as long as the clipboard holds them.
class MappedTextData : public QMimeData
{
public:
    explicit MappedTextData(std::shared_ptr<const files::MappedText> text) : m_text(std::move(text))
    {
        const QByteArray bytes = QByteArray::fromRawData(m_text->data(), qsizetype(m_text->size()));
        // Both names: programs ask for either, and plain text is read as UTF-8.
        setData(QStringLiteral("text/plain;charset=utf-8"), bytes);
        setData(QStringLiteral("text/plain"), bytes);
    }

    // Unmapping gigabytes and freeing the file's blocks is not the window's
    // to wait for; once the application is gone (a clipboard let go of at
    // exit), there is no pool and no window either.
    ~MappedTextData() override
    {
        if (QCoreApplication::instance())
            releaseInBackground(std::move(m_text));
    }

private:
    std::shared_ptr<const files::MappedText> m_text;
};
} // namespace

void PutMappedTextOnClipboard(std::shared_ptr<const files::MappedText> text)
{
    QClipboard *clipboard = QApplication::clipboard();
    if (!text || !clipboard)
        return;
    clipboard->setMimeData(new MappedTextData(std::move(text)));
}
