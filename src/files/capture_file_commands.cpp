#include "files/capture_file_commands.h"

#include "files/capture_load.h"
#include "files/file_messages.h"
#include "files/path_names.h"

#include "capture/savefile_format.h"

#include <sys/stat.h>
#include <unistd.h>

namespace files {

std::optional<Notice> refusalWhileCapturing(FileCommand command, bool captureRunning)
{
    if (!captureRunning)
        return std::nullopt;
    switch (command) {
    case FileCommand::Clear:
        return plainNotice(std::string(messages::kClearWhileCapturing));
    case FileCommand::SaveAs:
    case FileCommand::Load:
    case FileCommand::Refresh:
        return plainNotice(std::string(messages::kChangeDisplayWhileCapturing));
    case FileCommand::ExportPacket:
        return plainNotice(std::string(messages::kPacketDatabaseWhileCapturing));
    }
    // Reached only by a value outside the enumerators, which is not refused.
    return std::nullopt;
}

bool workingCaptureHoldsRecords(const FilePlace &workingCapture)
{
    struct stat st {};
    return ::fstatat(workingCapture.folder, workingCapture.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0
        && S_ISREG(st.st_mode) && std::uint64_t(st.st_size) > capture::savefile::kFileHeaderSize;
}

bool isRegularFileAt(const std::string &path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

Question clearQuestion()
{
    return Question { messages::kClearQuestion, false };
}

Question loadQuestion()
{
    return Question { messages::kLoadQuestion, true };
}

void deleteWorkingCapture(const FilePlace &workingCapture)
{
    capture::removeFile(workingCapture);
}

Outcome saveWorkingCaptureAs(const FilePlace &workingCapture, const std::string &chosenPath)
{
    PreparedSave prepared = prepareSaveAs(workingCapture, chosenPath);
    Outcome outcome = prepared.outcome;
    const Outcome committed = commitSaveAs(prepared);
    outcome.append(committed);
    // The commit decides: a copy staged with ok true still ends false when its commit fails. With
    // nothing staged, commitSaveAs returns at once and the preparation's notices tell why.
    outcome.ok = committed.ok;
    return outcome;
}

std::optional<Notice> loadExtensionRefusal(const std::string &chosenPath)
{
    if (hasLoadableCaptureExtension(chosenPath))
        return std::nullopt;
    return plainNotice(messages::kLoadNeedsCapExtension);
}

Outcome loadSavedCapture(const std::string &chosenPath, const FilePlace &workingCapture)
{
    // Damage or a signature mismatch found here stays in prepared and adds no notice to the
    // outcome.
    PreparedLoad prepared = prepareLoad(chosenPath, workingCapture);
    Outcome outcome = prepared.outcome;
    const Outcome committed = commitLoad(prepared);
    outcome.append(committed);
    outcome.ok = committed.ok;
    return outcome;
}

std::string packetCounterText(int rowCount)
{
    return rowCount == 0 ? std::string(messages::kNoPackets) : messages::packetCountText(rowCount);
}

} // namespace files
