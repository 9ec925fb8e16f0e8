/*
 * Splits a path's file name at its dots and builds the Save As, export and signature names from
 * the parts, by string work alone and without touching the disk. The extension tests and the
 * export and signature names go by the last '.', while Save As cuts at the first.
 */
#include "files/path_names.h"

#include <algorithm>

namespace files {

namespace {
constexpr char kCaptureExtension[] = "cap";

std::size_t fileNameStart(const std::string &path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? 0 : slash + 1;
}

// Position of the file name's last '.', or npos.
std::size_t lastDotInFileName(const std::string &path)
{
    const auto dot = path.rfind('.');
    // In "/a.b/trace" the last '.' is at 2 and the name starts at 5, so the name has no dot.
    return dot == std::string::npos || dot < fileNameStart(path) ? std::string::npos : dot;
}

std::string lowered(std::string text)
{
    // Only A to Z change, whatever the locale; the bytes of accented letters pass through as they
    // are.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : char(c); });
    return text;
}
} // namespace

std::string fileNameExtension(const std::string &path)
{
    const auto dot = lastDotInFileName(path);
    return dot == std::string::npos ? std::string() : path.substr(dot + 1);
}

bool hasCaptureExtension(const std::string &path)
{
    return lowered(fileNameExtension(path)) == kCaptureExtension;
}

bool hasLoadableCaptureExtension(const std::string &path)
{
    const std::string extension = lowered(fileNameExtension(path));
    return extension == kCaptureExtension || extension == "pcap" || extension == "pcapng";
}

std::string saveAsTargetPath(const std::string &chosenPath)
{
    if (hasCaptureExtension(chosenPath))
        return chosenPath;
    const auto firstDot = chosenPath.find('.', fileNameStart(chosenPath));
    // Without a '.' firstDot is npos and substr keeps the whole path: "trace" gives "trace.cap".
    return chosenPath.substr(0, firstDot) + "." + kCaptureExtension;
}

std::string exportTargetPath(const std::string &chosenPath)
{
    // A name ending in '.' also has an empty extension: "trace." becomes "trace..cap".
    if (!fileNameExtension(chosenPath).empty())
        return chosenPath;
    return chosenPath + "." + kCaptureExtension;
}

std::optional<std::string> SignatureFilePath(const std::string &capturePath)
{
    const auto dot = lastDotInFileName(capturePath);
    if (dot == std::string::npos)
        return std::nullopt;
    return capturePath.substr(0, dot) + ".md5";
}

} // namespace files
