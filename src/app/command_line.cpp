#include "app/command_line.h"

#include <QFile>
#include <QUrl>

#include <filesystem>

namespace app {

std::string captureFileArgument(const QStringList &arguments, const std::string &currentFolder)
{
    qsizetype at = 1;
    if (at < arguments.size() && arguments[at] == QLatin1String("--"))
        ++at;
    if (at >= arguments.size() || arguments[at].isEmpty())
        return {};
    QString named = arguments[at];
    // Some file managers hand over a URL even to a program that asks for a path.
    if (named.startsWith(QLatin1String("file:")))
        named = QUrl(named).toLocalFile();
    if (named.isEmpty())
        return {};
    const std::filesystem::path path(QFile::encodeName(named).toStdString());
    return (path.is_absolute() ? path : std::filesystem::path(currentFolder) / path).lexically_normal().string();
}

} // namespace app
