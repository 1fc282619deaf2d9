#pragma once

#include "cli/CliContext.h"

// Accounts and sync against the configured backend: signup, signin, signin-idp, signout, whoami,
// delete-account, backup, sync.
QList<CliCommand> accountCommands();
