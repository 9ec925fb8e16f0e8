// The local file a file: URL names, as the bytes of its path: a name that is
// not valid UTF-8 travels percent-encoded, and decoding it to text would
// lose it.
#pragma once

#include <QUrl>

#include <string>

namespace files {

// The absolute path of a file: URL without a host (or "localhost"); empty for
// any other URL.
std::string localFileOfUrl(const QUrl &url);

// A URL parsed from its encoded form; bytes that a URL may not carry raw
// (as a file name's on a command line) are percent-encoded first.
QUrl urlFromBytes(const std::string &bytes);

} // namespace files
