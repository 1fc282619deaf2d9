#pragma once

#include "cli/CliContext.h"

// Accounts and sync against the configured backend: signup, signin, signout, whoami,
// delete-account, backup, sync.
QList<CliCommand> accountCommands();
