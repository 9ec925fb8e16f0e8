// printf-style appending for the viewer's parse text, whose line formats are
// printf formats; not for per-row work, where text_append.h is faster.
#pragma once

#include <string>

namespace decode {

void appendFormat(std::string &out, const char *format, ...) __attribute__((format(printf, 2, 3)));

} // namespace decode
