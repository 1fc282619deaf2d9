#pragma once

#include <chrono>

// Waits until the Qt event loop of this thread has something to do, at most `limit`, and
// processes it. QCoreApplication::processEvents with a time limit never waits: a loop around it
// would keep a core busy for as long as it waits for the network.
void waitForEvents(std::chrono::milliseconds limit);
