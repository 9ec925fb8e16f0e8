// Plain text onto the system clipboard.
#pragma once

#include "files/mapped_text.h"

#include <memory>
#include <string>

// Places text (single-byte, as the event list holds it) on the clipboard,
// replacing whatever it held in every format. An empty text is not placed.
// True when the text was placed.
bool PutTextOnClipboard(const std::string &text);
// Places a UTF-8 text held in a mapped file on the clipboard, as it is: its
// pages stay file pages, which the kernel may evict and read again, however
// large the text. The clipboard keeps the mapping until it holds something else.
void PutMappedTextOnClipboard(std::shared_ptr<const files::MappedText> text);
