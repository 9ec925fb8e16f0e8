#include "app/left_capture_offer.h"

#include "ui/prompter.h"
#include "ui/tidewell_dlg.h"

namespace app {

void offerLeftCapture(CTidewellDlg &window, const files::LeftCapture &left,
                      const capture::FilePlace &workingCapture, const std::function<bool()> &ending)
{
    const QString question = QString::fromStdString(files::recoveryQuestion(left));
    if (Prompter::current().question(&window, question, true))
        window.showRecoveredCapture();
    else if (!(ending && ending()))
        capture::removeFile(workingCapture);
}

} // namespace app
