#pragma once

#include "cli/CliContext.h"

#include <QList>

// dump, resave: the store and its local files.
QList<CliCommand> storeCommands();
