// The capture a command reads: the named file, or standard input for "-".
#pragma once

#include "capture/capture_file.h"
#include "capture/filter_program.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

inline constexpr char kStandardInputName[] = "-";

// Opens name; on failure prints the reason to stderr and returns null.
// Standard input is copied into a private temporary file, which is removed
// once opened, so a pipe is read by the same code as a file.
std::shared_ptr<const capture::CaptureFile> openCliCapture(const std::string &name);

// The filter expression made of words (joined by spaces, as tcpdump takes
// it), compiled for file's records: null for no words; false after
// printing libpcap's reason when it does not compile.
bool compileCliExpression(const std::vector<std::string> &words, const capture::CaptureFile &file,
    std::shared_ptr<const capture::FilterProgram> &program);

// One line "brindle-cli: MESSAGE" on standard error.
void printCliError(const std::string &message);

// A packet position as the commands take it: decimal digits only.
std::optional<std::uint64_t> parsePacketPosition(const std::string &text);

// The FILE and N of a command about one packet: the file opened and the
// position read; nothing after saying why.
struct CliPacket
{
    std::shared_ptr<const capture::CaptureFile> file;
    std::uint64_t position = 0;
};
std::optional<CliPacket> openCliPacket(const std::string &fileName, const std::string &number);
// Says that fileName ends before packet number.
void printNoSuchPacket(const std::string &fileName, const std::string &number);
