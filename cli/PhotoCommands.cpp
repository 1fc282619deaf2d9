/*
 * Adds, removes and shows the photo of a shopping row. Each command finds the row as the list
 * shows it, by display text and section with an empty store, and gets its item id and a copy of
 * the row before calling the tab's photo service. Adding waits for the store to write the
 * reference into the row and prints it; showing waits for the load callback and prints the local
 * path or null.
 */
#include "cli/PhotoCommands.h"

#include "cli/ShoppingCommands.h"
#include "shopping/ShoppingListModel.h"
#include "shopping/ShoppingPhotos.h"
#include "shopping/ShoppingRows.h"
#include "store/MealPlan.h"

#include <QFileInfo>

namespace {

// row is a copy taken when the row was found; later writes show only through a fresh read of the
// store, as photoAdd does.
struct PhotoRow {
    ShoppingListModel& tab;
    QString itemId;
    Row row;
};

// TEXT [--section S]: the row the list shows as TEXT (without store).
PhotoRow findRow(CliContext& cli, const QString& text, const QString& section) {
    ShoppingListModel& tab = openShoppingTab(cli);
    const QString itemId = shoppingItemId(cli, text, QString(), section);
    // shoppingItemId throws when no row matches, so the id comes from a matching row, and
    // shoppingRowOf maps it back to a position.
    return {tab, itemId, cli.store.shoppingList().at(cli.store.shoppingRowOf(itemId))};
}

void photoAdd(CliContext& cli) {
    const QString section = cli.takeName(QStringLiteral("section")).value_or(QString());
    const QStringList args = cli.positionals(2);
    // The file is checked before the row lookup, so a missing file is reported even when the text
    // also matches nothing.
    if (!QFileInfo(args.at(1)).isFile()) {
        throw CommandError{QStringLiteral("no picture file %1").arg(args.at(1))};
    }
    const PhotoRow found = findRow(cli, args.at(0), section);
    // A row that already has an image reference is refused rather than replaced.
    if (ShoppingRows::imageUrl(found.row)) {
        throw CommandError{QStringLiteral("\"%1\" has a photo already").arg(args.at(0))};
    }
    found.tab.photos()->storePictureFile(found.itemId, ShoppingRows::cell(found.row, 0),
                                         QFileInfo(args.at(1)).absoluteFilePath());
    // The store reports through the row: the reference is in cell 4 once it is written.
    cli.waitIdle();
    // The row is looked up again by id after the wait, since its position may have moved or the
    // row may be gone; a gone row and an unwritten reference end in the same error.
    const int index = cli.store.shoppingRowOf(found.itemId);
    const auto reference =
        index >= 0 ? ShoppingRows::imageUrl(cli.store.shoppingList().at(index)) : std::nullopt;
    if (!reference) {
        throw CommandError{QStringLiteral("the picture cannot be read or stored")};
    }
    cli.print(*reference);
}

void photoRemove(CliContext& cli) {
    const QString section = cli.takeName(QStringLiteral("section")).value_or(QString());
    const PhotoRow found = findRow(cli, cli.names(1).first(), section);
    found.tab.photos()->removeShoppingPhoto(found.itemId);
}

void photoShow(CliContext& cli) {
    const QString section = cli.takeName(QStringLiteral("section")).value_or(QString());
    const PhotoRow found = findRow(cli, cli.names(1).first(), section);
    const auto reference = ShoppingRows::imageUrl(found.row);
    if (!reference) {
        cli.print(QJsonValue(QJsonValue::Null));
        return;
    }
    // The outer optional records whether the callback ran and the inner one whether it gave a
    // path, so a callback with no path still ends the wait.
    std::optional<std::optional<QString>> shown;
    found.tab.photos()->loadShoppingPhoto(
        found.itemId, *reference,
        [&shown](const std::optional<QString>& localPath) { shown = localPath; });
    cli.waitIdle([&shown] { return shown.has_value(); });
    const std::optional<QString> path = shown.value_or(std::nullopt);
    cli.print(path ? QJsonValue(*path) : QJsonValue(QJsonValue::Null));
}

} // namespace

QList<CliCommand> photoCommands() {
    return {
        {QStringLiteral("photo-add"), QStringLiteral("photo-add TEXT FILE [--section SECTION]"),
         photoAdd},
        {QStringLiteral("photo-remove"), QStringLiteral("photo-remove TEXT [--section SECTION]"),
         photoRemove},
        {QStringLiteral("photo-show"), QStringLiteral("photo-show TEXT [--section SECTION]"),
         photoShow},
    };
}
