// The process: start-up in its order, the main dialog, and the exit
// processing that runs however start-up or the dialog ended.
#pragma once

#include "files/working_paths.h"

#include <memory>

class CTidewellApp
{
public:
    CTidewellApp(int &argc, char **argv);
    ~CTidewellApp();
    // Start-up, the main dialog, exit; returns the process exit status.
    int run();

private:
    struct State;
    std::unique_ptr<State> m_state;
};
