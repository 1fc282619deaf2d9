/*
 * Builds the shopping tab's commands: the shared list commands with the tab's store field wired
 * in, plus row operations, ingredient suggestions and the history of old items. openShoppingTab
 * shows the header and insert bar and waits for idle before a command touches the tab.
 * shoppingItemId turns a row's section, display name and store into its item id. The store hooks
 * cast the generic tab and editor to the shopping types and rely on open returning the shopping
 * tab.
 */
#include "cli/ShoppingCommands.h"

#include "app/AppController.h"
#include "cli/ListCommands.h"
#include "shopping/ShoppingListModel.h"
#include "shopping/ShoppingRows.h"
#include "store/MealPlan.h"

#include <QJsonArray>

ShoppingListModel& openShoppingTab(CliContext& cli) {
    ShoppingListModel& tab = *cli.root.shopping();
    // The header is shown before the insert bar; the home tab shows only the insert bar.
    tab.headerShown();
    tab.entry()->insertBarShown();
    cli.waitIdle();
    return tab;
}

QString shoppingItemId(CliContext& cli, const QString& text, const QString& store,
                       const QString& section) {
    const Table& rows = cli.store.shoppingList();
    // The first row matching all three values wins, and index i is shared by shoppingList and
    // shoppingIds. Empty section and store match only rows where they are empty, so a row with a
    // store is found only with --store.
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const Row& row = rows.at(i);
        if (ShoppingRows::section(row) == section && ShoppingRows::displayName(row) == text &&
            ShoppingRows::store(row) == store) {
            return cli.store.shoppingIds().at(i);
        }
    }
    throw CommandError{QStringLiteral("no item \"%1\" on the list").arg(text)};
}

namespace {

// check and move-home: the row operations on the item TEXT with that store in that section.
void rowOperation(CliContext& cli, void (ShoppingListModel::*operation)(const QString&)) {
    // Options are taken before the name so names(1) sees only TEXT.
    const QString store = cli.takeName(QStringLiteral("store")).value_or(QString());
    const QString section = cli.takeName(QStringLiteral("section")).value_or(QString());
    const QString text = cli.names(1).first();
    ShoppingListModel& tab = openShoppingTab(cli);
    (tab.*operation)(shoppingItemId(cli, text, store, section));
}

void suggest(CliContext& cli) {
    const QString text = cli.names(1).first();
    EntryRow& entry = *openShoppingTab(cli).entry();
    // Setting the text starts the filtering; the wait lets it finish before filteredIngredients is
    // read.
    entry.setNewIngredient(text);
    cli.waitIdle();
    cli.print(QJsonArray::fromStringList(entry.filteredIngredients()));
}

void history(CliContext& cli) {
    cli.positionals(0);
    const KeyedListModel& items = *openShoppingTab(cli).oldShoppingItems();
    QJsonArray out;
    for (int i = 0; i < items.count(); ++i) {
        // Each history entry prints with the keys of the map get(i) returns.
        out.append(QJsonObject::fromVariantMap(items.get(i)));
    }
    cli.print(out);
}

// PRODUCT [--store S] [--section SECTION]: a history entry.
OldShoppingItem historyEntry(CliContext& cli) {
    OldShoppingItem entry;
    entry.store = cli.takeName(QStringLiteral("store")).value_or(QString());
    entry.section = cli.takeName(QStringLiteral("section")).value_or(QString());
    return entry;
}

void historyAdd(CliContext& cli) {
    OldShoppingItem entry = historyEntry(cli);
    const auto quantity = cli.takeOption(QStringLiteral("quantity"));
    entry.product = cli.names(1).first();
    ShoppingListModel& tab = openShoppingTab(cli);
    // The entry comes back with its own quantity, unless one is given.
    for (const Row& row : cli.store.oldShoppingList()) {
        const OldShoppingItem old = OldShoppingItem::fromRow(row);
        if (old.product == entry.product && old.section == entry.section &&
            old.store == entry.store) {
            entry.quantity = old.quantity;
            break;
        }
    }
    if (quantity) {
        entry.quantity = *quantity;
    }
    tab.addOldItem(entry);
}

void historyDelete(CliContext& cli) {
    OldShoppingItem entry = historyEntry(cli);
    entry.product = cli.names(1).first();
    // Deleting matches by product, store and section; no quantity option is taken.
    openShoppingTab(cli).deleteOldItem(entry);
}

QJsonObject itemJson(const GroupedListModel& rows, int row) {
    // An empty image URL prints as null instead of an empty string.
    const QString imageUrl = rows.text(row, ShoppingListModel::ImageUrlRole);
    return {{QStringLiteral("item"), QJsonArray{rows.text(row, ShoppingListModel::DisplayRole),
                                                rows.text(row, ShoppingListModel::StoreRole)}},
            {QStringLiteral("imageUrl"),
             imageUrl.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(imageUrl)},
            {QStringLiteral("product"), rows.text(row, ShoppingListModel::ProductRole)}};
}
} // namespace

QList<CliCommand> shoppingCommands() {
    ListCommandSet set;
    set.listCommand = QStringLiteral("groups");
    set.open = [](CliContext& cli) -> ListTab& { return openShoppingTab(cli); };
    set.itemJson = itemJson;
    // setShowStore is switched on so the entry row's store field is filled and used.
    set.useStore = [](ListTab& tab, const QString& store) {
        // For this command only; the saved position of the switch stays.
        static_cast<ShoppingListModel&>(tab).setShowStore(true);
        tab.entry()->setNewStore(store);
    };
    set.filterByStore = [](ListTab& tab, const QString& filter) {
        static_cast<ShoppingListModel&>(tab).setShowStore(true);
        static_cast<ShoppingListModel&>(tab).setStoreToFilter(filter);
    };
    set.editStore = [](ItemEditor& editor, const QString& store) {
        static_cast<ShoppingEditModel&>(editor).setStore(store);
    };
    const QList<CliCommand> shared = listCommands(set);
    auto named = [&](const char* name) { return commandNamed(shared, QLatin1String(name)); };
    // Shared commands are picked by name in this tab's order; groups is the list command because
    // listCommand is groups and the prefix is empty.
    return {
        named("add"),
        {QStringLiteral("check"), QStringLiteral("check TEXT [--store S] [--section SECTION]"),
         [](CliContext& cli) { rowOperation(cli, &ShoppingListModel::deleteItem); }},
        {QStringLiteral("move-home"),
         QStringLiteral("move-home TEXT [--store S] [--section SECTION]"),
         [](CliContext& cli) { rowOperation(cli, &ShoppingListModel::moveToHome); }},
        named("edit"),
        named("groups"),
        {QStringLiteral("suggest"), QStringLiteral("suggest TEXT"), suggest},
        {QStringLiteral("history"), QStringLiteral("history"), history},
        {QStringLiteral("history-add"),
         QStringLiteral("history-add PRODUCT [--store S] [--section SECTION] [--quantity Q]"),
         historyAdd},
        {QStringLiteral("history-delete"),
         QStringLiteral("history-delete PRODUCT [--store S] [--section SECTION]"), historyDelete},
        named("sections"),
        named("section-add"),
        named("section-remove"),
    };
}
