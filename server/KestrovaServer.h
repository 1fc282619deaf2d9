#pragma once

#include "ServerConfig.h"

namespace kestrova::server {

// Builds every part of the server from its configuration and runs it until SIGINT or SIGTERM.
// Returns the process exit code.
int runServer(const ServerConfig& config);

} // namespace kestrova::server
