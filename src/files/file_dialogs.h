// The common file dialogs of Save As, Load and single packet export, as data
// for the user interface to show.
#pragma once

#include <QString>
#include <QStringList>

#include <string>
#include <vector>

namespace files {

struct FileDialogFilter
{
    std::string label; // as the list of file types shows it
    std::string pattern; // file names it shows
};

struct FileDialogSetup
{
    enum class Mode { Save, Open };
    Mode mode;
    std::string title;
    std::string initialName;
    std::string defaultSuffix; // added to a name typed without one; empty for none
    std::vector<FileDialogFilter> filters; // the dialog opens on the first
    bool confirmOverwrite; // ask before replacing an existing file
    bool fileMustExist;
};

const FileDialogSetup &saveAsDialog();
// Save Displayed Packets As: Save As's dialog under a title of its own.
const FileDialogSetup &saveDisplayedDialog();
const FileDialogSetup &loadDialog();
const FileDialogSetup &exportPacketDialog();

// The filters in QFileDialog's "Label (patterns)" form, to be shown with the
// filter details hidden, so the list shows each label exactly.
QStringList qtNameFilters(const FileDialogSetup &setup);
// The user's documents folder when it exists; empty leaves the folder to the dialog.
QString documentsFolder();

} // namespace files
