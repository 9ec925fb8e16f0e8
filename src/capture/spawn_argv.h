#pragma once
// The argv array posix_spawn and execve take, pointing into words the caller
// keeps alive until the call returns.
#include <vector>

namespace capture {

template<class Words> std::vector<char *> spawnArgv(Words &words)
{
    std::vector<char *> argv;
    argv.reserve(words.size() + 1);
    for (auto &word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    return argv;
}

} // namespace capture
