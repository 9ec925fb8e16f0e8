#include "decode/viewer_frame_kind.h"

namespace decode {

FrameKind classifyForViewer(const FrameLayout &layout, const ByteReader &frame)
{
    if (layout.ethernet() && isSpanningTreeDestination(frame))
        return FrameKind::Stp;
    if (layout.ethernet() && isHpSwitchDestination(frame))
        return FrameKind::HpSwitch;
    return layout.byType;
}

} // namespace decode
