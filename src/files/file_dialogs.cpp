#include "files/file_dialogs.h"

#include "files/file_messages.h"

#include <QDir>
#include <QStandardPaths>

namespace files {

namespace {
constexpr char kCapturePattern[] = "*.cap";
// Every file: "*.*" would hide names without a '.' here.
constexpr char kAllFilesPattern[] = "*";
} // namespace

const FileDialogSpec &saveAsDialog()
{
    static const FileDialogSpec spec { FileDialogSpec::Mode::Save,
                                       messages::kSaveAsTitle,
                                       "untitled.cap",
                                       "cap",
                                       { { messages::kCaptureFilesFilter, kCapturePattern },
                                         { messages::kAllFilesFilter, kAllFilesPattern } },
                                       true,
                                       false };
    return spec;
}

const FileDialogSpec &loadDialog()
{
    static const FileDialogSpec spec { FileDialogSpec::Mode::Open,
                                       messages::kLoadTitle,
                                       "*.cap",
                                       "",
                                       { { messages::kCaptureFilesFilter, kCapturePattern },
                                         { messages::kAllFilesFilter, kAllFilesPattern } },
                                       false,
                                       true };
    return spec;
}

const FileDialogSpec &exportPacketDialog()
{
    static const FileDialogSpec spec { FileDialogSpec::Mode::Save,
                                       messages::kExportTitle,
                                       "packet.cap",
                                       "cap",
                                       { { messages::kExportCaptureFilesFilter, kCapturePattern },
                                         { messages::kAllFilesFilter, kAllFilesPattern } },
                                       true,
                                       false };
    return spec;
}

QStringList qtNameFilters(const FileDialogSpec &spec)
{
    QStringList filters;
    for (const FileDialogFilter &filter : spec.filters) {
        const QString label = QString::fromStdString(filter.label);
        const QString patterns = "(" + QString::fromStdString(filter.pattern) + ")";
        // A label that already shows its patterns is not given them twice.
        filters << (label.endsWith(patterns) ? label : label + " " + patterns);
    }
    return filters;
}

QString documentsFolder()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return !folder.isEmpty() && QDir(folder).exists() ? folder : QString();
}

} // namespace files
