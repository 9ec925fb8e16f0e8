// verify FILE: checks the capture file against the signature file beside it.
#include "cli_commands.h"

#include "files/path_names.h"
#include "files/signature_file.h"

#include <cstdio>

namespace {
// These two statuses leave 0 for a match and 2 for kCliFailure, so each outcome can be told apart
// by exit status.
constexpr int kVerifyMismatch = 1;
constexpr int kVerifyNoSignature = 3;
} // namespace

int cliVerify(const CliArguments &args)
{
    if (args.size() != 1) {
        std::fputs("usage: brindle-cli verify FILE\n", stderr);
        return kCliFailure;
    }
    const std::string &capturePath = args[0];
    const auto signaturePath = files::SignatureFilePath(capturePath);
    // stated stays empty both when no signature path can be formed and when no signature can be
    // read from it.
    const auto stated = signaturePath ? files::readSignature(*signaturePath) : std::nullopt;
    std::string digest;
    // The digest is taken even when there is no signature, so an unreadable capture returns
    // kCliFailure and not kVerifyNoSignature.
    if (files::md5HexOfFile(capturePath, digest) != files::DigestStatus::Done) {
        std::fprintf(stderr, "brindle-cli: cannot read %s\n", capturePath.c_str());
        return kCliFailure;
    }
    if (!stated) {
        std::puts("NO SIGNATURE");
        return kVerifyNoSignature;
    }
    if (*stated != digest) {
        std::puts("MISMATCH");
        return kVerifyMismatch;
    }
    std::puts("OK");
    return 0;
}
