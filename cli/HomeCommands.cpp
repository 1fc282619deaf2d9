#include "cli/HomeCommands.h"

#include "app/AppServices.h"
#include "home/FridgeEditModel.h"
#include "home/IngredientsAtHomeModel.h"
#include "lists/SectionSheetModel.h"
#include "store/MealPlan.h"

#include <QJsonArray>
#include <QJsonObject>

namespace {
// The at-home screen as it is when the tab is shown.
struct Screen {
    explicit Screen(CliContext& cli) : model(cli.services.listContext()) {
        model.entry()->insertBarShown();
        model.screenShown();
        cli.waitIdle();
    }
    IngredientsAtHomeModel model;
};

void printGroups(CliContext& cli) {
    cli.positionals(0);
    Screen screen(cli);
    QJsonArray groups;
    QJsonArray items;
    const KeyedListModel& rows = *screen.model.rows();
    for (int i = 0; i < rows.count(); ++i) {
        items.append(
            QJsonObject{{QStringLiteral("name"), rows.text(i, QStringLiteral("name"))},
                        {QStringLiteral("quantity"), rows.text(i, QStringLiteral("quantity"))}});
        const QString section = rows.text(i, QStringLiteral("section"));
        if (i + 1 == rows.count() || rows.text(i + 1, QStringLiteral("section")) != section) {
            groups.append(
                QJsonObject{{QStringLiteral("name"), section}, {QStringLiteral("items"), items}});
            items = QJsonArray();
        }
    }
    cli.print(groups);
}

void addItem(CliContext& cli) {
    const QString quantity = cli.takeOption(QStringLiteral("quantity")).value_or(QString());
    const std::optional<QString> section = cli.takeOption(QStringLiteral("section"));
    const QString name = cli.positionals(1).first();
    Screen screen(cli);
    int category = 0;
    if (section) {
        category = int(cli.store.fridgeSections().indexOf(*section));
        if (category < 0) {
            throw CommandError{QStringLiteral("no at-home section named ") + *section};
        }
    }
    EntryRow& entry = *screen.model.entry();
    entry.setSelectedCategory(category);
    entry.setNewIngredient(name);
    entry.setNewQuantity(quantity);
    entry.addPressed();
    cli.waitIdle();
}

// NAME [--quantity Q]: the displayed item a row action works on.
std::pair<QString, QString> takeItem(CliContext& cli) {
    const QString quantity = cli.takeOption(QStringLiteral("quantity")).value_or(QString());
    return {cli.positionals(1).first(), quantity};
}

void deleteItem(CliContext& cli) {
    const auto [name, quantity] = takeItem(cli);
    Screen screen(cli);
    if (!screen.model.deleteFridgeItem(name, quantity)) {
        throw CommandError{QStringLiteral("no at-home item ") + name};
    }
    cli.waitIdle();
}

void moveToList(CliContext& cli) {
    const auto [name, quantity] = takeItem(cli);
    Screen screen(cli);
    if (!screen.model.moveFridgeItemToShoppingList(name, quantity)) {
        throw CommandError{QStringLiteral("no at-home item ") + name};
    }
    cli.waitIdle();
}

void editItem(CliContext& cli) {
    const std::optional<QString> name = cli.takeOption(QStringLiteral("name"));
    const std::optional<QString> quantity = cli.takeOption(QStringLiteral("quantity"));
    const std::optional<QString> section = cli.takeOption(QStringLiteral("section"));
    bool isNumber = false;
    const int index = cli.positionals(1).first().toInt(&isNumber);
    if (!isNumber) {
        throw UsageError{QStringLiteral("INDEX must be a number")};
    }
    Screen screen(cli);
    FridgeEditModel& editor = *screen.model.editor();
    editor.open(index);
    if (!editor.load()) {
        throw CommandError{QStringLiteral("no at-home row at index %1").arg(index)};
    }
    if (name) {
        editor.setItem(*name);
    }
    if (quantity) {
        editor.setQuantity(*quantity);
    }
    if (section) {
        const int category = int(editor.sections().indexOf(*section));
        if (category < 0) {
            throw CommandError{QStringLiteral("the editor offers no section named ") + *section};
        }
        editor.setSelectedCategory(category);
    }
    editor.save();
    cli.waitIdle();
}
// The section sheet over the at-home sections, as the pencil opens it.
struct Sheet {
    explicit Sheet(CliContext& cli) : model(cli.store, SectionSheetModel::Fridge) {}
    SectionSheetModel model;
};

void listSections(CliContext& cli) {
    cli.positionals(0);
    Sheet sheet(cli);
    cli.print(QJsonArray::fromStringList(sheet.model.entries()));
}

void addSection(CliContext& cli) {
    const QString name = cli.positionals(1).first();
    Sheet sheet(cli);
    sheet.model.setNewCategory(name);
    sheet.model.addSection();
    sheet.model.sheetClosed();
    cli.waitIdle();
}

void removeSection(CliContext& cli) {
    const QString name = cli.positionals(1).first();
    Sheet sheet(cli);
    if (!sheet.model.entries().contains(name)) {
        throw CommandError{QStringLiteral("the section sheet lists no ") + name};
    }
    sheet.model.removeSection(name);
    sheet.model.sheetClosed();
    cli.waitIdle();
}
} // namespace

QList<CliCommand> homeCommands() {
    return {
        {QStringLiteral("home"), QStringLiteral("home"), printGroups},
        {QStringLiteral("home-add"),
         QStringLiteral("home-add NAME [--quantity Q] [--section SECTION]"), addItem},
        {QStringLiteral("home-delete"), QStringLiteral("home-delete NAME [--quantity Q]"),
         deleteItem},
        {QStringLiteral("home-to-list"), QStringLiteral("home-to-list NAME [--quantity Q]"),
         moveToList},
        {QStringLiteral("home-edit"),
         QStringLiteral("home-edit INDEX [--name N] [--quantity Q] [--section NAME]"), editItem},
        {QStringLiteral("home-sections"), QStringLiteral("home-sections"), listSections},
        {QStringLiteral("home-section-add"), QStringLiteral("home-section-add NAME"), addSection},
        {QStringLiteral("home-section-remove"), QStringLiteral("home-section-remove NAME"),
         removeSection},
    };
}
