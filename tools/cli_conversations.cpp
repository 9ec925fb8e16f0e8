// conversations, endpoints: the tables of the Conversations window, as its
// Copy gives them, in first-seen order.
#include "cli_commands.h"
#include "cli_input.h"

#include "conversations/conversation_table.h"
#include "conversations/conversation_text.h"
#include "eventlist/event_rows.h"

#include <cstdio>
#include <memory>
#include <numeric>

namespace {

enum class Table { Conversations, Endpoints };

// Every packet of the file as a row; a packet test (an expression's
// program, one copy a core) narrows the tables to the packets it passes.
std::optional<conversations::ConversationTable> tableOfFile(
    std::shared_ptr<const capture::CaptureFile> file, const conversations::PacketTestMaker &test)
{
    const std::vector<std::uint64_t> found = file->recordOffsets();
    auto offsets = std::make_shared<EventRows::Offsets>(found.begin(), found.end());
    auto order = std::make_shared<EventRows::Order>(found.size());
    std::iota(order->begin(), order->end(), 0u);
    const EventRows rows(std::move(file), std::move(offsets), std::move(order), false);
    conversations::ConversationOptions options;
    options.packetTest = test;
    return conversations::conversationsOfRows(rows, nullptr, options);
}

int printTable(const CliArguments &args, Table which)
{
    const char *usage = which == Table::Conversations
        ? "usage: brindle-cli conversations FILE [EXPRESSION]\n"
        : "usage: brindle-cli endpoints FILE [EXPRESSION]\n";
    if (args.empty()) {
        std::fputs(usage, stderr);
        return kCliFailure;
    }
    auto file = openCliCapture(args[0]);
    if (!file)
        return kCliFailure;
    std::shared_ptr<const capture::FilterProgram> program;
    if (!compileCliExpression({ args.begin() + 1, args.end() }, *file, program))
        return kCliFailure;
    conversations::PacketTestMaker test;
    if (program) {
        test = [program]() -> conversations::PacketTest {
            auto matcher = std::make_shared<capture::FilterProgram::Matcher>(*program);
            return
                [matcher](const decode::PacketRecord &record) { return matcher->matches(record); };
        };
    }
    const auto table = tableOfFile(std::move(file), test);
    if (!table)
        return kCliFailure; // nothing cancels here
    const std::string text = which == Table::Conversations
        ? conversations::conversationsText(table->conversations)
        : conversations::endpointsText(table->endpoints);
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size())
        return kCliFailure;
    return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : kCliFailure;
}

} // namespace

int cliConversations(const CliArguments &args)
{
    return printTable(args, Table::Conversations);
}

int cliEndpoints(const CliArguments &args)
{
    return printTable(args, Table::Endpoints);
}
