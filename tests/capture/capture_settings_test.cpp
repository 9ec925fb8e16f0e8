#include "capture/capture_control_states.h"
#include "capture/capture_settings.h"
#include "capture/ipv4_address.h"
#include "support/pcap_builder.h"

#include <QSettings>

#include <gtest/gtest.h>

using capture::CaptureSettings;

namespace {

class CaptureSettingsStore : public testing::Test
{
protected:
    // The order of these members matters: path is built from dir and store from path. Destruction
    // runs the other way, so the settings are closed before their folder object goes.
    testsupport::TempDir dir;
    std::string path = dir + "/Brindle.ini";
    QSettings store { QString::fromStdString(path), QSettings::IniFormat };
};

TEST_F(CaptureSettingsStore, FirstRunGivesTheDefaults)
{
    const std::uint32_t firstLine = capture::defaultFilterAddress(QStringLiteral("192.168.7.3"));
    const CaptureSettings loaded = capture::loadCaptureSettings(store, firstLine);
    // A default-constructed object already holds the defaults, except for the address, which comes
    // from the caller.
    CaptureSettings expected;
    expected.filterIpAddress = 0xC0A80703;
    EXPECT_EQ(loaded, expected);
    EXPECT_EQ(loaded.localIpsOnly, 0);
    EXPECT_EQ(loaded.allowAllPacketTypes, 0);
    EXPECT_EQ(loaded.filterByPort, 0);
    EXPECT_EQ(loaded.filterPortNumber, 80);
    EXPECT_EQ(loaded.filterByIpAddress, 0);
    EXPECT_EQ(
        loaded.allowTcp + loaded.allowUdp + loaded.allowIcmp + loaded.allowIgmp + loaded.allowArp,
        5);
    // No first-line address, or no line at all: 255.255.255.255.
    EXPECT_EQ(capture::defaultFilterAddress(QString()), 0xFFFFFFFFu);
}

TEST_F(CaptureSettingsStore, SavedValuesComeBackUnderTheirNames)
{
    CaptureSettings saved;
    saved.localIpsOnly = 1;
    saved.allowAllPacketTypes = 1;
    saved.filterByPort = 1;
    saved.filterPortNumber = 65535;
    saved.filterByIpAddress = 1;
    saved.filterIpAddress = capture::ipv4FromText("10.0.0.1");
    saved.allowTcp = 0;
    saved.allowUdp = 1;
    saved.allowIcmp = 0;
    saved.allowIgmp = 1;
    saved.allowArp = 0;
    saved.filterExpression = "tcp[tcpflags] & tcp-syn != 0, or udp";
    capture::saveCaptureSettings(store, saved);
    store.sync();

    QSettings reopened(QString::fromStdString(path), QSettings::IniFormat);
    EXPECT_EQ(capture::loadCaptureSettings(reopened, 0), saved);
    // The address is one number, first octet in the most significant byte.
    EXPECT_EQ(reopened.value("Settings/filterIPAddress").toULongLong(), 0x0A000001u);
    const QStringList names { "LocalIPsOnly", "allowAllPacketTypes", "filterByPort",
        "filterPortNumber", "filterByIPAddress", "filterIPAddress", "allowTCP", "allowUDP",
        "allowICMP", "allowIGMP", "allowARP", "filterExpression" };
    reopened.beginGroup("Settings");
    QStringList stored = reopened.childKeys();
    stored.sort();
    QStringList sortedNames = names;
    sortedNames.sort();
    EXPECT_EQ(stored, sortedNames);
}

TEST_F(CaptureSettingsStore, OddStoredValuesAreReadAsTheRegistryWould)
{
    store.setValue("Settings/allowAllPacketTypes", 7);
    store.setValue("Settings/filterPortNumber", "not a number");
    store.setValue("Settings/filterIPAddress", 4294967295u);
    store.setValue("Settings/allowTCP", 4294967295u); // a DWORD read into a signed field
    const CaptureSettings loaded = capture::loadCaptureSettings(store, 1);
    EXPECT_EQ(loaded.allowAllPacketTypes, 7);
    EXPECT_EQ(loaded.filterPortNumber, 80);
    EXPECT_EQ(loaded.filterIpAddress, 0xFFFFFFFFu);
    EXPECT_EQ(loaded.allowTcp, -1);
    // An expression is a text: a number read as one, blanks around it go.
    store.setValue("Settings/filterExpression", "  not arp  ");
    EXPECT_EQ(capture::loadCaptureSettings(store, 1).filterExpression, "not arp");
    // Neither radio button checked: the type boxes are enabled.
    EXPECT_TRUE(capture::filterControlEnabling(loaded).typeBoxes);
}

TEST(CapturePortText, ValidatesLikeAnIntegerEdit)
{
    struct Case
    {
        const char *text;
        capture::PortTextProblem problem;
        int port;
    };
    using P = capture::PortTextProblem;
    // An integer of the wrong size is told apart from text that is no integer, so "-5" and "+"
    // give different problems. 4294967376 is 2^32 + 80: cut to 32 bits it would pass as port 80.
    const Case cases[] = {
        { "80", P::None, 80 },
        { " 443 ", P::None, 443 },
        { "1", P::None, 1 },
        { "65535", P::None, 65535 },
        { "0", P::OutOfRange, 0 },
        { "70000", P::OutOfRange, 0 },
        { "-5", P::OutOfRange, 0 },
        { "", P::NotAnInteger, 0 },
        { "8o", P::NotAnInteger, 0 },
        { "80.5", P::NotAnInteger, 0 },
        { "+", P::NotAnInteger, 0 },
        { "--80", P::NotAnInteger, 0 },
        { "+80", P::None, 80 },
        { "0080", P::None, 80 },
        // Integers of any length outside the range, also past int's limits.
        { "99999999999", P::OutOfRange, 0 },
        { "4294967376", P::OutOfRange, 0 },
        { "-99999999999999999999999", P::OutOfRange, 0 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        int port = 0;
        EXPECT_EQ(capture::checkPortText(QString::fromLatin1(c.text), &port), c.problem);
        // The port counts only for accepted text; what a refusal leaves in it is not part of the
        // rule.
        if (c.problem == P::None) {
            EXPECT_EQ(port, c.port);
        }
    }
    EXPECT_EQ(capture::portTextMessage(P::NotAnInteger), "Enter an integer.");
    EXPECT_EQ(capture::portTextMessage(P::OutOfRange), "Enter an integer between 1 and 65535.");
    EXPECT_TRUE(capture::portTextMessage(P::None).isEmpty());
}

TEST(CaptureControlStates, FollowTheCapturePhase)
{
    CaptureSettings settings; // port and address filters off, all types
    using capture::CapturePhase;

    const auto idle = capture::captureControlStates(CapturePhase::Idle, settings);
    EXPECT_FALSE(idle.startButtonShowsStop);
    EXPECT_TRUE(idle.startButtonEnabled && idle.closeEnabled && idle.captureControlsEnabled);
    EXPECT_FALSE(idle.filterControls.ipAddressEdit || idle.filterControls.portEdit
        || idle.filterControls.typeBoxes);

    for (CapturePhase running : { CapturePhase::Starting, CapturePhase::Capturing }) {
        // With the port filter on, the port field would be enabled when idle, so its being off
        // below shows that a running capture overrides the settings.
        settings.filterByPort = 1;
        const auto states = capture::captureControlStates(running, settings);
        EXPECT_TRUE(states.startButtonShowsStop);
        EXPECT_TRUE(states.startButtonEnabled);
        EXPECT_FALSE(states.closeEnabled || states.captureControlsEnabled);
        EXPECT_FALSE(states.filterControls.portEdit);
    }

    settings.filterByPort = 1;
    settings.filterByIpAddress = 1;
    settings.allowAllPacketTypes = 1;
    const auto stopping = capture::captureControlStates(CapturePhase::Stopping, settings);
    EXPECT_FALSE(
        stopping.startButtonShowsStop || stopping.startButtonEnabled || stopping.closeEnabled);
    // While stopping, the filter controls follow the settings again, although the start and close
    // buttons are still disabled.
    EXPECT_TRUE(stopping.captureControlsEnabled);
    EXPECT_TRUE(stopping.filterControls.ipAddressEdit && stopping.filterControls.portEdit
        && stopping.filterControls.typeBoxes);
}

} // namespace
