// A fresh empty directory under the system's temporary directory, removed
// with everything in it when the holder goes out of scope, also when the
// test failed, and also when the test program crashes or is killed by a
// signal it can catch. Hold it for as long as the test uses the paths inside.
#pragma once

#include <string>

namespace testsupport {

class TempDir
{
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;

    const std::string &path() const { return m_path; }
    operator const std::string &() const { return m_path; }
    const char *c_str() const { return m_path.c_str(); }

private:
    std::string m_path;
};

inline std::string operator+(const TempDir &dir, const char *tail)
{
    return dir.path() + tail;
}
inline std::string operator+(const TempDir &dir, const std::string &tail)
{
    return dir.path() + tail;
}

inline std::string operator+(const std::string &head, const TempDir &dir)
{
    return head + dir.path();
}

} // namespace testsupport
