// The capture filter expression: built from the settings snapshot taken at
// Start, then compiled and set on the live handle before the first read.
#pragma once

#include "capture/capture_settings.h"

#include <cstdint>
#include <string>

typedef struct pcap pcap_t;

namespace capture {

// The expression for the settings; empty means no filter. interfaceAddress is
// the capture interface's IPv4 address (first octet most significant;
// 255.255.255.255 when it has none), used only when "LocalIPsOnly" is on. The
// address filter is "filterIPAddress" when "filterByIPAddress" is 1, and no
// address filter when that address is 0.0.0.0. The settings' own expression,
// when there is one, is joined to the rest as "(REST) and (OWN)".
std::string buildFilterExpression(const CaptureSettings &settings, std::uint32_t interfaceAddress);

// Compiles expression (optimised, netmask 0) and sets it on handle. An empty
// expression sets nothing. On failure returns false with the message to show
// in *message (messages::kFilterCompileFailed or kFilterSetFailed).
bool applyFilterExpression(pcap_t *handle, const std::string &expression, std::string *message);

} // namespace capture
