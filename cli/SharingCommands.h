#pragma once

#include "cli/CliContext.h"

// Connections with other users: connect, connections, approve, decline, end-connection.
QList<CliCommand> sharingCommands();
