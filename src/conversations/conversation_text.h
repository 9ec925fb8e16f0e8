// The texts of the conversation and endpoint tables: headers, cells, the
// Copy text (each cell followed by a tab, lines ended by CR LF, the header
// line first), and the order of rows sorted by a column's values.
#pragma once

#include "conversations/conversation_table.h"

#include <cstdint>
#include <string>
#include <vector>

namespace conversations {

enum ConversationColumn {
    ColumnProtocol,
    ColumnAddressA,
    ColumnPortA,
    ColumnAddressB,
    ColumnPortB,
    ColumnPackets,
    ColumnBytes,
    ColumnPacketsAToB,
    ColumnBytesAToB,
    ColumnPacketsBToA,
    ColumnBytesBToA,
    ColumnStart,
    ColumnDuration,
    ColumnBitsAToB,
    ColumnBitsBToA,
    ColumnState,
    ColumnApplication,
    ConversationColumnCount
};

enum EndpointColumn {
    ColumnAddress,
    ColumnEndpointPackets,
    ColumnEndpointBytes,
    ColumnPacketsSent,
    ColumnBytesSent,
    ColumnPacketsReceived,
    ColumnBytesReceived,
    ColumnConversations,
    ColumnFirst,
    ColumnLast,
    EndpointColumnCount
};

extern const char *const kConversationHeaders[ConversationColumnCount];
extern const char *const kEndpointHeaders[EndpointColumnCount];

void appendConversationCell(std::string &out, const Conversation &c, int column);
void appendEndpointCell(std::string &out, const Endpoint &e, int column);

// Whether a column's cells are figures (set right, as numbers are).
bool conversationColumnIsNumber(int column);
bool endpointColumnIsNumber(int column);

// The Copy text of the rows in order (null: first-seen order).
std::string conversationsText(
    const std::vector<Conversation> &rows, const std::vector<std::uint32_t> *order = nullptr);
std::string endpointsText(
    const std::vector<Endpoint> &rows, const std::vector<std::uint32_t> *order = nullptr);

// The rows' indices sorted by column's values (numbers as numbers,
// addresses as addresses, times as times), ties in first-seen order.
std::vector<std::uint32_t> sortedConversations(
    const std::vector<Conversation> &rows, int column, bool ascending);
std::vector<std::uint32_t> sortedEndpoints(
    const std::vector<Endpoint> &rows, int column, bool ascending);

} // namespace conversations
