#include "files/file_dialogs.h"

#include "files/file_messages.h"

#include <QDir>
#include <QStandardPaths>

namespace files {

namespace {
constexpr char kCapturePattern[] = "*.cap";
constexpr char kLinuxCapturePatterns[] = "*.pcap *.pcapng";
constexpr char kAllCapturePatterns[] = "*.cap *.pcap *.pcapng";
// Every file: "*.*" would hide names without a '.' here.
constexpr char kAllFilesPattern[] = "*";
} // namespace

const FileDialogSetup &saveAsDialog()
{
    static const FileDialogSetup setup { FileDialogSetup::Mode::Save,
                                       messages::kSaveAsTitle,
                                       "untitled.cap",
                                       "cap",
                                       { { messages::kCaptureFilesFilter, kCapturePattern },
                                         { messages::kAllFilesFilter, kAllFilesPattern } },
                                       true,
                                       false };
    return setup;
}

const FileDialogSetup &saveDisplayedDialog()
{
    static const FileDialogSetup setup = [] {
        // A copy, because saveAsDialog hands out a shared const object that must keep its own
        // title.
        FileDialogSetup dialog = saveAsDialog();
        dialog.title = messages::kSaveDisplayedTitle;
        return dialog;
    }();
    return setup;
}

const FileDialogSetup &loadDialog()
{
    // Opens on every capture type: a folder of .pcap files must not look empty.
    static const FileDialogSetup setup { FileDialogSetup::Mode::Open,
                                       messages::kLoadTitle,
                                       "*.cap",
                                       "",
                                       { { messages::kAllCaptureFilesFilter, kAllCapturePatterns },
                                         { messages::kCaptureFilesFilter, kCapturePattern },
                                         { messages::kLinuxCaptureFilesFilter, kLinuxCapturePatterns },
                                         { messages::kAllFilesFilter, kAllFilesPattern } },
                                       false,
                                       true };
    return setup;
}

const FileDialogSetup &exportPacketDialog()
{
    static const FileDialogSetup setup { FileDialogSetup::Mode::Save,
                                       messages::kExportTitle,
                                       "packet.cap",
                                       "cap",
                                       { { messages::kExportCaptureFilesFilter, kCapturePattern },
                                         { messages::kAllFilesFilter, kAllFilesPattern } },
                                       true,
                                       false };
    return setup;
}

QStringList qtNameFilters(const FileDialogSetup &setup)
{
    QStringList filters;
    for (const FileDialogFilter &filter : setup.filters) {
        // A label may end in brackets of its own: "Packet Capture Files (*.cap)" with "*.cap"
        // becomes "Packet Capture Files (*.cap) (*.cap)", and only the second bracket is the
        // filter.
        const QString label = QString::fromStdString(filter.label);
        // The dialog hides this last "(patterns)" part and shows the label as it is.
        filters << label + " (" + QString::fromStdString(filter.pattern) + ")";
    }
    return filters;
}

QString documentsFolder()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Qt names the location without creating it, so the folder may not be there; that case and an
    // unknown location both give an empty string.
    return !folder.isEmpty() && QDir(folder).exists() ? folder : QString();
}

} // namespace files
