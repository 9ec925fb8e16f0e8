// The packet viewer and find in packets.
#include "ui/tidewell_dlg.h"

void CTidewellDlg::onViewPacket() { }
void CTidewellDlg::onFindInPacket() { }
void CTidewellDlg::onFindNextInPacket() { }
