// The images of the main window's buttons and the program icon, drawn in code.
#pragma once

#include <QIcon>
#include <QPixmap>

namespace images {

QPixmap startCapture(); // 32 x 32
QPixmap stopCapture(); // 32 x 32
QPixmap closeApp(); // 16 x 16
QPixmap accept(); // 16 x 16, the OK buttons
QPixmap about(); // 16 x 16
QPixmap find(); // 16 x 16, find and filter dialogs
QPixmap previous(); // 16 x 16
QPixmap next(); // 16 x 16
QPixmap cancel(); // 16 x 16, the post-capture filter's Cancel
QIcon programIcon();

} // namespace images
