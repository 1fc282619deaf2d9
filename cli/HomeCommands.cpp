/*
 * Builds the at-home tab's commands by reusing the shared list commands for listing, adding,
 * editing and sections, and by adding its own delete and to-list row actions. Every command
 * reaches the tab through openHomeTab, which shows the insert bar and waits for the event loop to
 * settle, so the models are read in the state the app presents them.
 */
#include "cli/HomeCommands.h"

#include "app/AppController.h"
#include "cli/ListCommands.h"
#include "home/FridgeGroup.h"
#include "home/IngredientsAtHomeModel.h"
#include "store/MealPlan.h"

// Showing the insert bar before waitIdle lets whatever it starts finish before the caller reads
// the tab.
IngredientsAtHomeModel& openHomeTab(CliContext& cli) {
    IngredientsAtHomeModel& tab = *cli.root.home();
    tab.entry()->insertBarShown();
    cli.waitIdle();
    return tab;
}

namespace {

// delete and to-list: the row actions on the displayed item NAME [--quantity Q].
void rowAction(CliContext& cli, bool (IngredientsAtHomeModel::*action)(const QString&)) {
    // The quantity option is taken before names(1), so the single positional left is the item
    // name; an absent quantity is passed on as an empty string.
    const QString quantity = cli.takeOption(QStringLiteral("quantity")).value_or(QString());
    const QString name = cli.names(1).first();
    IngredientsAtHomeModel& tab = openHomeTab(cli);
    // The row index found in the fridge table also indexes fridgeIds; a negative row and an action
    // that returns false both end in the same error.
    const int row = findFridgeRow(cli.store.fridgeList(), name, quantity);
    if (row < 0 || !(tab.*action)(cli.store.fridgeIds().at(row))) {
        throw CommandError{QStringLiteral("no at-home item \"%1\"").arg(name)};
    }
}

QJsonObject itemJson(const GroupedListModel& rows, int row) {
    return {{QStringLiteral("name"), rows.text(row, IngredientsAtHomeModel::NameRole)},
            {QStringLiteral("quantity"), rows.text(row, IngredientsAtHomeModel::QuantityRole)}};
}
} // namespace

QList<CliCommand> homeCommands() {
    ListCommandSet set;
    set.prefix = QStringLiteral("home-");
    set.listCommand = QStringLiteral("home");
    set.open = [](CliContext& cli) -> ListTab& { return openHomeTab(cli); };
    set.itemJson = itemJson;
    const QList<CliCommand> shared = listCommands(set);
    // Shared commands are picked by name so this tab lists them in its own order; each name must
    // be one that listCommands built with the home- prefix, since commandNamed dereferences what
    // it finds.
    auto named = [&](const char* name) { return commandNamed(shared, QLatin1String(name)); };
    return {
        named("home"),
        named("home-add"),
        {QStringLiteral("home-delete"), QStringLiteral("home-delete NAME [--quantity Q]"),
         [](CliContext& cli) { rowAction(cli, &IngredientsAtHomeModel::deleteFridgeItem); }},
        {QStringLiteral("home-to-list"), QStringLiteral("home-to-list NAME [--quantity Q]"),
         [](CliContext& cli) {
             rowAction(cli, &IngredientsAtHomeModel::moveFridgeItemToShoppingList);
         }},
        named("home-edit"),
        named("home-sections"),
        named("home-section-add"),
        named("home-section-remove"),
    };
}
