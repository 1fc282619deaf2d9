#pragma once

#include "cli/CliContext.h"

#include <QList>

// The shopping tab from the command line: the insert bar, check-off, move home, the editor, the
// grouped list, suggestions, the history and the section sheet, all through the screen's model.
QList<CliCommand> shoppingCommands();
