// The capture filter choices a user makes on the main dialog, kept between
// runs in section "Settings" of the application's settings store.
#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <string>

class QSettings;

namespace capture {

// Every field is what its control holds: check boxes 0 or 1, the packet-type
// radio group 0 ("Allow All Packet Types"), 1 ("Allow only Selected Types:")
// or -1 (neither). The defaults are a first run's values.
struct CaptureSettings
{
    int localIpsOnly = 0; // "LocalIPsOnly"
    int allowAllPacketTypes = 0; // "allowAllPacketTypes": the packet-type mode
    int filterByPort = 0; // "filterByPort"
    int filterPortNumber = 80; // "filterPortNumber", 1 to 65535
    int filterByIpAddress = 0; // "filterByIPAddress"
    // "filterIPAddress": first octet in the most significant byte. Its default
    // is the first interface line's address (defaultFilterAddress()).
    std::uint32_t filterIpAddress = 0xFFFFFFFFu;
    int allowTcp = 1; // "allowTCP"
    int allowUdp = 1; // "allowUDP"
    int allowIcmp = 1; // "allowICMP"
    int allowIgmp = 1; // "allowIGMP"
    int allowArp = 1; // "allowARP"
    // "filterExpression": an expression of the user's own that captured
    // packets must match as well; empty for none. A text, not a number.
    std::string filterExpression;

    bool operator==(const CaptureSettings &) const = default;
};

// The default of "filterIPAddress": the IPv4 text of the adapter on the first
// interface line; an empty text, or no line at all, gives 255.255.255.255.
std::uint32_t defaultFilterAddress(const QString &firstLineIpv4Text);

// Reads the eleven values from group "Settings" in the order of the struct;
// a value that is missing or not a number gives its default. Values are
// stored as 32-bit numbers, so a larger stored number keeps its low 32 bits.
// The expression is read as text, cut to kMaximumFilterExpressionLength.
CaptureSettings loadCaptureSettings(QSettings &store, std::uint32_t defaultFilterIpAddress);

// Writes the eleven values and the expression to group "Settings". Write failures are ignored.
void saveCaptureSettings(QSettings &store, const CaptureSettings &settings);
// Writes only the expression (it is entered through its own dialog).
void saveCaptureFilterExpression(QSettings &store, const std::string &expression);
inline constexpr std::size_t kMaximumFilterExpressionLength = 1023;

// Validation of the port edit's text, as the dialog runs it on Start and Close.
enum class PortTextProblem {
    None,
    NotAnInteger, // show messages::kEnterAnInteger
    OutOfRange, // show messages::kEnterPortInRange
};
// The problem with text; on None, port (if given) receives the number.
PortTextProblem checkPortText(const QString &text, int *port = nullptr);
// The message for a problem; empty for None.
QString portTextMessage(PortTextProblem problem);

// Which filter controls the settings enable while no capture runs.
struct FilterControlEnabling
{
    bool ipAddressEdit = false; // the IP address control: "filterByIPAddress" not 0
    bool portEdit = false; // the port edit: "filterByPort" not 0
    bool typeBoxes = false; // TCP, UDP, ICMP, IGMP, ARP: the packet-type mode not 0
};
FilterControlEnabling filterControlEnabling(const CaptureSettings &settings);

} // namespace capture
