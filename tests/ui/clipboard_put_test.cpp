// A text handed to the clipboard as a mapped file reads as the same text the
// single-byte form gives, in both of the names programs ask for.
#include "files/clipboard_text.h"
#include "ui/clipboard_put.h"
#include "support/temp_dir.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>

#include <gtest/gtest.h>

namespace {
struct TwoRows : files::RowSource
{
    int columnCount() const override { return 2; }
    int rowCount() const override { return 2; }
    std::string headerText(int column) const override { return column == 0 ? "No." : "Comments"; }
    void cellText(int row, int column, std::string &out) const override
    {
        out = column == 0 ? std::to_string(row + 1) : std::string("caf\xE9 \xAE");
    }
};
} // namespace

TEST(ClipboardPut, MappedTextReadsAsTheSingleByteText)
{
    const testsupport::TempDir dir;
    const TwoRows rows;
    const files::FilePlace scratch(dir + "/pkttmp.html");
    const std::string single = files::allRowsClipboardText(rows, scratch);
    files::AllRowsText mapped = files::copyAllRowsText(rows, scratch, nullptr, 0);
    ASSERT_NE(mapped.mapped, nullptr);

    QClipboard *clipboard = QApplication::clipboard();
    PutMappedTextOnClipboard(std::move(mapped.mapped));
    const QString expected = QString::fromLatin1(single.data(), qsizetype(single.size()));
    EXPECT_EQ(clipboard->text(), expected);
    const QMimeData *data = clipboard->mimeData();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(QString::fromUtf8(data->data(QStringLiteral("text/plain;charset=utf-8"))), expected);
    EXPECT_EQ(QString::fromUtf8(data->data(QStringLiteral("text/plain"))), expected);

    // Replaced, the mapping is let go of; the clipboard holds the new text.
    clipboard->setText(QStringLiteral("after"));
    EXPECT_EQ(clipboard->text(), QStringLiteral("after"));

    // One left on the clipboard goes with it when the program ends (after
    // the application: this test program must still end cleanly).
    files::AllRowsText last = files::copyAllRowsText(rows, scratch, nullptr, 0);
    ASSERT_NE(last.mapped, nullptr);
    PutMappedTextOnClipboard(std::move(last.mapped));
    EXPECT_EQ(clipboard->text(), expected);
}
