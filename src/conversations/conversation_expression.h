// The capture filter expression that keeps one conversation's packets, for
// the event list's expression filter ("Show Only This Conversation").
#pragma once

#include "conversations/conversation_table.h"

#include <string>

namespace conversations {

struct ExpressionContext
{
    bool ethernet = true; // the file's link type carries Ethernet addresses
    bool tagged = false; // the conversation's frames are inside a VLAN tag
};

// For TCP and UDP "tcp and host A and port PA and host B and port PB";
// other IP traffic by its protocol and two hosts; frames without IP by
// their kind and Ethernet addresses. Tagged frames need "vlan and" first,
// since libpcap reads the headers after the tag only when asked to.
std::string conversationExpression(const Conversation &c, const ExpressionContext &context);

} // namespace conversations
