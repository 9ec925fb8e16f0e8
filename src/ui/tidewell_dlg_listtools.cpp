// Find in the event list, the post-capture filter and the About box.
#include "ui/tidewell_dlg.h"

void CTidewellDlg::onFindInColumn() { }
void CTidewellDlg::onFindAnyColumn() { }
void CTidewellDlg::onFindNext() { }
void CTidewellDlg::onPostFilter() { }
void CTidewellDlg::onAbout() { }
