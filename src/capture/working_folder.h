// The folder of the working files, opened once at start and used through its
// descriptor from then on: every working file is created, opened, renamed and
// removed relative to it, never through a link, so that renaming or linking
// anything above the folder later changes nothing about where files go.
#pragma once

#include <fcntl.h>

#include <memory>
#include <string>

namespace capture {

// Where a file is: a name inside an open folder, or a plain path (folder
// AT_FDCWD). A place in a folder never follows a link at its name.
struct FilePlace
{
    // A plain path, as a user names a file.
    FilePlace(std::string path) : name(path), shown(std::move(path)) { }
    FilePlace(const char *path) : FilePlace(std::string(path)) { }
    FilePlace(int folderDescriptor, std::string nameInFolder, std::string wholePath)
        : folder(folderDescriptor), name(std::move(nameInFolder)), shown(std::move(wholePath))
    {
    }

    int folder = AT_FDCWD; // a folder that outlives every use of the place
    std::string name; // relative to folder
    std::string shown; // the whole absolute path: for messages and other programs
    bool inFolder() const { return folder != AT_FDCWD; }
    // O_NOFOLLOW for a place in a folder; a user's own path may be a link.
    int noFollow() const { return inFolder() ? O_NOFOLLOW : 0; }
};

class WorkingFolder
{
public:
    // Takes descriptor (open on the folder, checked) and the folder's absolute path.
    WorkingFolder(int descriptor, std::string path);
    ~WorkingFolder();
    WorkingFolder(const WorkingFolder &) = delete;
    WorkingFolder &operator=(const WorkingFolder &) = delete;

    int descriptor() const { return m_fd; }
    const std::string &path() const { return m_path; }
    FilePlace place(const std::string &name) const { return { m_fd, name, m_path + "/" + name }; }

private:
    const int m_fd;
    const std::string m_path;
};

// Creates or empties the file at place for reading and writing, mode 0600,
// close-on-exec, never through a link and never anything but a regular file
// (nor waiting on a FIFO). The descriptor, or -1 with errno set. The capture
// writes the working capture file through this descriptor.
int createPrivateFile(const FilePlace &place);

// Removes the file at place; false with errno set when it could not.
bool removeFile(const FilePlace &place);

} // namespace capture
