#pragma once

#include "cli/CliContext.h"

#include <QList>

class IngredientsAtHomeModel;

// The at-home tab from the command line: the grouping, the entry row, the row actions, the item
// editor and the section sheet, all through the root view's tab.
QList<CliCommand> homeCommands();

// The root view's at-home tab as the app shows it.
IngredientsAtHomeModel& openHomeTab(CliContext& cli);
