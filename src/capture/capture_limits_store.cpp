#include "capture/capture_limits_store.h"

#include <QSettings>

#include <algorithm>

namespace capture {

namespace {
constexpr char kGroup[] = "CaptureLimits";
constexpr char kPackets[] = "stopAfterPackets";
constexpr char kMegabytes[] = "stopAfterMegabytes";
constexpr char kMinutes[] = "stopAfterMinutes";
constexpr char kRing[] = "ringMegabytes";
constexpr char kRingFile[] = "ringFileMegabytes";

std::uint64_t storedLimit(QSettings &store, const char *name, std::uint64_t most)
{
    bool ok = false;
    const qulonglong value = store.value(QLatin1String(name), 0).toULongLong(&ok);
    return ok ? std::min<std::uint64_t>(value, most) : 0;
}
} // namespace

CaptureLimits loadCaptureLimits(QSettings &store)
{
    CaptureLimits limits;
    store.beginGroup(QLatin1String(kGroup));
    limits.packets = storedLimit(store, kPackets, kMaxLimitPackets);
    limits.megabytes = storedLimit(store, kMegabytes, kMaxLimitMegabytes);
    limits.minutes = storedLimit(store, kMinutes, kMaxLimitMinutes);
    limits.ringMegabytes = storedLimit(store, kRing, kMaxLimitMegabytes);
    limits.ringFileMegabytes = storedLimit(store, kRingFile, kMaxLimitMegabytes);
    // A ring whose files would be larger than itself is no ring.
    if (!limits.ring())
        limits.ringMegabytes = limits.ringFileMegabytes = 0;
    store.endGroup();
    return limits;
}

void saveCaptureLimits(QSettings &store, const CaptureLimits &limits)
{
    store.beginGroup(QLatin1String(kGroup));
    store.setValue(QLatin1String(kPackets), qulonglong(limits.packets));
    store.setValue(QLatin1String(kMegabytes), qulonglong(limits.megabytes));
    store.setValue(QLatin1String(kMinutes), qulonglong(limits.minutes));
    store.setValue(QLatin1String(kRing), qulonglong(limits.ring() ? limits.ringMegabytes : 0));
    store.setValue(QLatin1String(kRingFile), qulonglong(limits.ring() ? limits.ringFileMegabytes : 0));
    store.endGroup();
}

} // namespace capture
