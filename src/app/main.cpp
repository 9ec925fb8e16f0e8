// Brindle: captures Ethernet traffic on one interface and shows it as an event list.
#include "app/tidewell_app.h"

int main(int argc, char **argv)
{
    CTidewellApp app(argc, argv);
    return app.run();
}
