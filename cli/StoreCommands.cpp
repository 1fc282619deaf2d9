/*
 * Two commands over the store the CLI context holds. dump prints the store's tables, name lists
 * and three mappings as one JSON object. resave writes the local files again and waits until the
 * save reports back. storeCommands registers both handlers by name, and main merges them with the
 * other command lists.
 */
#include "cli/StoreCommands.h"

#include "store/MealPlan.h"
#include "store/TableJson.h"

#include <QJsonArray>
#include <QJsonObject>

namespace {
// Each entry becomes one member named by its key; an empty mapping prints as {}.
QJsonObject mappingJson(const Mapping& mapping) {
    QJsonObject object;
    for (auto it = mapping.cbegin(); it != mapping.cend(); ++it) {
        object.insert(it.key(), it.value());
    }
    return object;
}

void dump(CliContext& cli) {
    cli.positionals(0);
    const MealPlan& s = cli.store;
    cli.print(QJsonObject{
        {QStringLiteral("oldShoppingList"), tableToJson(s.oldShoppingList())},
        {QStringLiteral("shoppingList"), tableToJson(s.shoppingList())},
        {QStringLiteral("fridgeList"), tableToJson(s.fridgeList())},
        {QStringLiteral("stores"), QJsonArray::fromStringList(s.stores())},
        {QStringLiteral("shoppingSections"), QJsonArray::fromStringList(s.shoppingSections())},
        {QStringLiteral("fridgeSections"), QJsonArray::fromStringList(s.fridgeSections())},
        {QStringLiteral("shoppingSuggestions"),
         QJsonArray::fromStringList(s.shoppingSuggestions())},
        {QStringLiteral("sectionMapping"), mappingJson(s.sectionMapping())},
        {QStringLiteral("imageMapping"), mappingJson(s.imageMapping())},
        {QStringLiteral("imageSyncMapping"), mappingJson(s.imageSyncMapping())},
    });
}

void resave(CliContext& cli) {
    cli.positionals(0);
    std::optional<Failure> failure;
    bool finished = false;
    // The save reports through a callback, so the error and a done flag are captured by reference
    // and waitIdle returns once the flag is set; a successful save passes an empty optional.
    cli.store.saveLocally([&](const std::optional<Failure>& error) {
        failure = error;
        finished = true;
    });
    cli.waitIdle([&] { return finished; });
    if (failure) {
        throw CommandError{failure->message};
    }
}
} // namespace

QList<CliCommand> storeCommands() {
    return {
        {QStringLiteral("dump"), QStringLiteral("dump"), dump},
        {QStringLiteral("resave"), QStringLiteral("resave"), resave},
    };
}
