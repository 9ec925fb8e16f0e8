// Brindle: captures Ethernet traffic on one interface and shows it as an event list.
#include "app/command_line.h"
#include "app/tidewell_app.h"

int main(int argc, char **argv)
{
    // Before the window toolkit starts: they need no display.
    app::answerHelpOrVersion(argc, argv);
    CTidewellApp app(argc, argv);
    return app.run();
}
