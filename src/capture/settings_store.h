// The per-user settings store: INI format, organization "QZTR", application
// named after the program file. Tests point it at a file of their own.
#pragma once

#include <QSettings>
#include <QString>

#include <memory>

namespace settings {

// The store every part of the program reads and writes.
QSettings &store();
// Uses the INI file at path instead (tests); an empty path goes back to the user's store.
void useFile(const QString &path);

} // namespace settings
