// Plain text onto the system clipboard.
#pragma once

#include <string>

// Places text (single-byte, as the event list holds it) on the clipboard,
// replacing whatever it held in every format. An empty text is not placed.
// True when the text was placed.
bool PutTextOnClipboard(const std::string &text);
