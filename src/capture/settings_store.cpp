/*
 * Keeps one QSettings object, built on the first store() call and shared by later calls until
 * useFile() replaces or drops it.
 */
#include "capture/settings_store.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace settings {

namespace {
std::unique_ptr<QSettings> &slot()
{
    static std::unique_ptr<QSettings> instance;
    return instance;
}

QString applicationName()
{
    // The program file's name without its extension.
    const QString path = QCoreApplication::applicationFilePath();
    const QString name = path.isEmpty() ? QStringLiteral("Brindle") : QFileInfo(path).completeBaseName();
    // The base name is empty for a file such as ".tool", whose only dot comes first.
    return name.isEmpty() ? QStringLiteral("Brindle") : name;
}
} // namespace

QSettings &store()
{
    if (!slot())
        slot() = std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                             QStringLiteral("QZTR"), applicationName());
    return *slot();
}

// The previous QSettings is destroyed here, so a reference taken earlier from store() must not be
// used afterwards.
void useFile(const QString &path)
{
    if (path.isEmpty())
        slot().reset();
    else
        slot() = std::make_unique<QSettings>(path, QSettings::IniFormat);
}

} // namespace settings
