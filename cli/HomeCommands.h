#pragma once

#include "cli/CliContext.h"

#include <QList>

// The at-home tab from the command line: the grouping, the entry row, the row actions, the item
// editor and the section sheet, each run through the tab's own models.
QList<CliCommand> homeCommands();
