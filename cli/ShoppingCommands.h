#pragma once

#include "cli/CliContext.h"

#include <QList>

class ShoppingListModel;

// The shopping tab from the command line: the insert bar, check-off, move home, the editor, the
// grouped list, suggestions, the history and the section sheet, all through the root view's tab.
QList<CliCommand> shoppingCommands();

// The root view's shopping tab as the app shows it: header (the store switch in its saved
// position), insert bar and list.
ShoppingListModel& openShoppingTab(CliContext& cli);

// The id of the item the list shows as TEXT with that store in that section (as a tap names
// it); a command error when there is none.
QString shoppingItemId(CliContext& cli, const QString& text, const QString& store,
                       const QString& section);
