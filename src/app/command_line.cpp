#include "app/command_line.h"

#include "files/local_file_url.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <filesystem>

namespace app {

namespace {
const char kDescription[]
    = "Captures Ethernet traffic on one interface and shows it as an event list.";
const char kFileName[] = "FILE";
const char kFileDescription[] = "A capture file to load (.cap, .pcap, .pcapng), or its file: URL.";
const char kFileSyntax[] = "[FILE]";
} // namespace

namespace {
struct Options
{
    QCommandLineOption help;
    QCommandLineOption version;
};

Options describe(QCommandLineParser &parser)
{
    parser.setApplicationDescription(QString::fromUtf8(kDescription));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    parser.addPositionalArgument(QString::fromUtf8(kFileName), QString::fromUtf8(kFileDescription),
        QString::fromUtf8(kFileSyntax));
    return { help, version };
}
} // namespace

void answerHelpOrVersion(int &argc, char **argv)
{
    QCoreApplication::setApplicationVersion(QStringLiteral(BRINDLE_VERSION));
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    QCommandLineParser parser;
    const Options options = describe(parser);
    // The toolkit's own options are not known yet: unknown ones wait for refuseUnknownOptions.
    parser.parse(arguments);
    const bool helpAll = parser.isSet(QStringLiteral("help-all"));
    if (!parser.isSet(options.help) && !helpAll && !parser.isSet(options.version))
        return;
    // The texts name the program as its arguments do: that needs an application object.
    const QCoreApplication core(argc, argv);
    if (parser.isSet(options.version))
        parser.showVersion();
    parser.showHelp(0);
}

void refuseUnknownOptions(const QCoreApplication &application)
{
    QCommandLineParser parser;
    describe(parser);
    parser.process(application);
}

std::string captureFileArgument(
    const std::vector<std::string> &arguments, const std::string &currentFolder)
{
    // The options are processOptions' (and all known once it let the start
    // go on): the file is the first argument that is none, "--" ending them.
    std::size_t at = 1;
    for (bool options = true; at < arguments.size(); ++at) {
        const std::string &argument = arguments[at];
        if (options && argument == "--") {
            options = false;
            continue;
        }
        if (!options || argument.size() < 2 || argument.front() != '-')
            break;
    }
    if (at >= arguments.size() || arguments[at].empty())
        return {};
    std::string named = arguments[at];
    // Some file managers hand over a URL even to a program that asks for a path.
    if (named.starts_with("file:"))
        named = files::localFileOfUrl(files::urlFromBytes(named));
    if (named.empty())
        return {};
    const std::filesystem::path path(named);
    return (path.is_absolute() ? path : std::filesystem::path(currentFolder) / path)
        .lexically_normal()
        .string();
}

} // namespace app
