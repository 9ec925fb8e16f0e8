#include "capture/capture_settings.h"

#include "capture/capture_messages.h"
#include "capture/ipv4_address.h"

#include <QSettings>

#include <array>
#include <climits>

namespace capture {

namespace {
// One row per stored value, in load order. filterIPAddress has no int field:
// it is an unsigned number.
struct StoredValue
{
    const char *name;
    int CaptureSettings::*field;
};

constexpr std::array<StoredValue, 11> kStoredValues { {
    { "LocalIPsOnly", &CaptureSettings::localIpsOnly },
    { "allowAllPacketTypes", &CaptureSettings::allowAllPacketTypes },
    { "filterByPort", &CaptureSettings::filterByPort },
    { "filterPortNumber", &CaptureSettings::filterPortNumber },
    { "filterByIPAddress", &CaptureSettings::filterByIpAddress },
    { "filterIPAddress", nullptr },
    { "allowTCP", &CaptureSettings::allowTcp },
    { "allowUDP", &CaptureSettings::allowUdp },
    { "allowICMP", &CaptureSettings::allowIcmp },
    { "allowIGMP", &CaptureSettings::allowIgmp },
    { "allowARP", &CaptureSettings::allowArp },
} };

constexpr const char *kGroup = "Settings";
constexpr const char *kExpressionValue = "filterExpression";

// A stored number as the 32 bits a registry value holds.
std::optional<std::uint32_t> storedBits(const QSettings &store, const char *name)
{
    const QVariant value = store.value(QLatin1String(name));
    if (!value.isValid())
        return std::nullopt;
    bool ok = false;
    // Signed is tried first so that a negative value survives: a stored -1 becomes 0xFFFFFFFF here
    // and turns back into -1 in loadCaptureSettings.
    const qlonglong number = value.toLongLong(&ok);
    if (ok)
        return std::uint32_t(quint64(number));
    // Text above the signed 64-bit maximum gets here; 18446744073709551615 still yields its low 32
    // bits, 0xFFFFFFFF.
    const qulonglong unsignedNumber = value.toULongLong(&ok);
    if (ok)
        return std::uint32_t(unsignedNumber);
    return std::nullopt;
}
} // namespace

std::uint32_t defaultFilterAddress(const QString &firstLineIpv4Text)
{
    return ipv4FromText(firstLineIpv4Text.toStdString());
}

CaptureSettings loadCaptureSettings(QSettings &store, std::uint32_t defaultFilterIpAddress)
{
    CaptureSettings settings;
    settings.filterIpAddress = defaultFilterIpAddress;
    store.beginGroup(QLatin1String(kGroup));
    for (const StoredValue &value : kStoredValues) {
        const auto bits = storedBits(store, value.name);
        if (!bits)
            continue;
        if (value.field)
            settings.*value.field = int(std::int32_t(*bits));
        else
            settings.filterIpAddress = *bits;
    }
    const QVariant expression = store.value(QLatin1String(kExpressionValue));
    if (expression.typeId() == QMetaType::QString)
        settings.filterExpression = expression.toString().trimmed().toStdString().substr(0, kMaximumFilterExpressionLength);
    store.endGroup();
    return settings;
}

void saveCaptureSettings(QSettings &store, const CaptureSettings &settings)
{
    store.beginGroup(QLatin1String(kGroup));
    for (const StoredValue &value : kStoredValues) {
        if (value.field)
            store.setValue(QLatin1String(value.name), settings.*value.field);
        else
            store.setValue(QLatin1String(value.name), uint(settings.filterIpAddress));
    }
    store.endGroup();
    saveCaptureFilterExpression(store, settings.filterExpression);
}

void saveCaptureFilterExpression(QSettings &store, const std::string &expression)
{
    store.beginGroup(QLatin1String(kGroup));
    store.setValue(QLatin1String(kExpressionValue), QString::fromStdString(expression));
    store.endGroup();
}

PortTextProblem checkPortText(const QString &text, int *port)
{
    // Blanks around the number are allowed, as in any integer edit.
    const QString trimmed = text.trimmed();
    // An integer is an optional sign and decimal digits, of any length: a
    // value too large for int is still an integer, only out of range.
    qsizetype digitsFrom = 0;
    if (!trimmed.isEmpty() && (trimmed.front() == QLatin1Char('+') || trimmed.front() == QLatin1Char('-')))
        digitsFrom = 1;
    // Catches empty text, blanks alone and a lone sign before the digit loop, which would find
    // nothing to reject in them.
    if (digitsFrom == trimmed.size())
        return PortTextProblem::NotAnInteger;
    for (qsizetype i = digitsFrom; i < trimmed.size(); ++i) {
        const char16_t c = trimmed.at(i).unicode();
        if (c < u'0' || c > u'9')
            return PortTextProblem::NotAnInteger;
    }
    bool fits = false;
    const int number = trimmed.toInt(&fits, 10);
    // A minus sign passes the digit test, so -5 is reported as out of range, as is 99999999999,
    // which toInt cannot hold. On failure port keeps its old value.
    if (!fits || number < 1 || number > 65535)
        return PortTextProblem::OutOfRange;
    if (port)
        *port = number;
    return PortTextProblem::None;
}

QString portTextMessage(PortTextProblem problem)
{
    switch (problem) {
    case PortTextProblem::NotAnInteger:
        return QString::fromLatin1(messages::kEnterAnInteger);
    case PortTextProblem::OutOfRange:
        return QString::fromLatin1(messages::kEnterPortInRange);
    case PortTextProblem::None:
        break;
    }
    return {};
}

FilterControlEnabling filterControlEnabling(const CaptureSettings &settings)
{
    // A mode of -1 enables the type boxes too, although buildFilterExpression narrows by type only
    // at exactly 1.
    return { settings.filterByIpAddress != 0, settings.filterByPort != 0,
        settings.allowAllPacketTypes != 0 };
}

} // namespace capture
