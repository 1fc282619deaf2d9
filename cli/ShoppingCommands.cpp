#include "cli/ShoppingCommands.h"

#include "app/AppServices.h"
#include "lists/SectionSheetModel.h"
#include "shopping/ShoppingEditModel.h"
#include "shopping/ShoppingListModel.h"
#include "store/MealPlan.h"

#include <QJsonArray>
#include <QJsonObject>

#include <memory>

namespace {
// The shopping screen as it stands after appearing: header and insert bar shown, the store
// switch in its saved position, the lists grouped.
std::unique_ptr<ShoppingListModel> openScreen(CliContext& cli) {
    auto model = std::make_unique<ShoppingListModel>(cli.services.listContext());
    model->setDownloadPerformed(true);
    model->headerShown();
    model->entry()->insertBarShown();
    model->screenShown();
    cli.waitIdle();
    return model;
}

// The index of `name` in the store's sections, for the insert bar's picker.
int shoppingSectionIndex(const CliContext& cli, const QString& name) {
    const qsizetype index = cli.store.shoppingSections().indexOf(name);
    if (index < 0) {
        throw CommandError{QStringLiteral("no section named \"%1\"").arg(name)};
    }
    return int(index);
}

QJsonArray groupsJson(const KeyedListModel& rows) {
    QJsonArray out;
    QJsonArray items;
    for (int i = 0; i < rows.count(); ++i) {
        const QString imageUrl = rows.text(i, QStringLiteral("imageUrl"));
        items.append(QJsonObject{
            {QStringLiteral("item"), QJsonArray{rows.text(i, QStringLiteral("display")),
                                                rows.text(i, QStringLiteral("store"))}},
            {QStringLiteral("imageUrl"),
             imageUrl.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(imageUrl)},
            {QStringLiteral("product"), rows.text(i, QStringLiteral("product"))},
        });
        const QString section = rows.text(i, QStringLiteral("section"));
        if (i + 1 == rows.count() || rows.text(i + 1, QStringLiteral("section")) != section) {
            out.append(
                QJsonObject{{QStringLiteral("name"), section}, {QStringLiteral("items"), items}});
            items = QJsonArray();
        }
    }
    return out;
}

void add(CliContext& cli) {
    const auto store = cli.takeOption(QStringLiteral("store"));
    const auto section = cli.takeOption(QStringLiteral("section"));
    const auto quantity = cli.takeOption(QStringLiteral("quantity"));
    const QString name = cli.positionals(1).first();
    auto model = openScreen(cli);
    EntryRow& entry = *model->entry();
    if (store) {
        model->setShowStore(true); // for this command only; the saved position stays
        entry.setNewStore(*store);
    }
    entry.setSelectedCategory(section ? shoppingSectionIndex(cli, *section) : 0);
    entry.setNewQuantity(quantity.value_or(QString()));
    entry.setNewIngredient(name);
    model->addShoppingItem();
}

// check and move-home: the row operations on item [TEXT, store] in that section.
void rowOperation(CliContext& cli,
                  void (ShoppingListModel::*operation)(const QStringList&, const QString&)) {
    const QString store = cli.takeOption(QStringLiteral("store")).value_or(QString());
    const QString section = cli.takeOption(QStringLiteral("section")).value_or(QString());
    const QString text = cli.positionals(1).first();
    auto model = openScreen(cli);
    if (model->findShoppingRow({text, store}, section) < 0) {
        throw CommandError{QStringLiteral("no item \"%1\" on the list").arg(text)};
    }
    (model.get()->*operation)({text, store}, section);
}

void check(CliContext& cli) {
    rowOperation(cli, &ShoppingListModel::deleteItem);
}

void moveHome(CliContext& cli) {
    rowOperation(cli, &ShoppingListModel::moveToHome);
}

void edit(CliContext& cli) {
    const auto name = cli.takeOption(QStringLiteral("name"));
    const auto quantity = cli.takeOption(QStringLiteral("quantity"));
    const auto store = cli.takeOption(QStringLiteral("store"));
    const auto section = cli.takeOption(QStringLiteral("section"));
    const QString indexText = cli.positionals(1).first();
    bool isNumber = false;
    const int index = indexText.toInt(&isNumber);
    if (!isNumber) {
        throw UsageError{QStringLiteral("INDEX must be a number")};
    }
    auto model = openScreen(cli);
    ShoppingEditModel& editor = *model->editor();
    editor.open(index);
    if (!editor.load()) {
        throw CommandError{QStringLiteral("no row %1 on the list").arg(index)};
    }
    if (name) {
        editor.setItem(*name);
    }
    if (quantity) {
        editor.setQuantity(*quantity);
    }
    if (store) {
        editor.setStore(*store);
    }
    if (section) {
        const qsizetype i = editor.sections().indexOf(*section);
        if (i < 0) {
            throw CommandError{QStringLiteral("the editor offers no section \"%1\"").arg(*section)};
        }
        editor.setSelectedCategory(int(i));
    }
    editor.save();
}

void groups(CliContext& cli) {
    const auto filter = cli.takeOption(QStringLiteral("store-filter"));
    cli.positionals(0);
    auto model = openScreen(cli);
    if (filter) {
        model->setShowStore(true);
        model->setStoreToFilter(*filter);
    }
    model->regroupShoppingItems();
    cli.waitIdle();
    cli.print(groupsJson(*model->rows()));
}

void suggest(CliContext& cli) {
    const QString text = cli.positionals(1).first();
    auto model = openScreen(cli);
    model->entry()->setNewIngredient(text);
    cli.waitIdle();
    cli.print(QJsonArray::fromStringList(model->entry()->filteredIngredients()));
}

void history(CliContext& cli) {
    cli.positionals(0);
    auto model = openScreen(cli);
    QJsonArray out;
    const KeyedListModel& items = *model->oldShoppingItems();
    for (int i = 0; i < items.count(); ++i) {
        out.append(QJsonObject::fromVariantMap(items.get(i)));
    }
    cli.print(out);
}

OldShoppingItem historyEntry(CliContext& cli) {
    OldShoppingItem entry;
    entry.store = cli.takeOption(QStringLiteral("store")).value_or(QString());
    entry.section = cli.takeOption(QStringLiteral("section")).value_or(QString());
    return entry;
}

void historyAdd(CliContext& cli) {
    OldShoppingItem entry = historyEntry(cli);
    const auto quantity = cli.takeOption(QStringLiteral("quantity"));
    entry.product = cli.positionals(1).first();
    auto model = openScreen(cli);
    model->entry()->setNewQuantity(quantity.value_or(QString()));
    model->addOldItem(entry);
}

void historyDelete(CliContext& cli) {
    OldShoppingItem entry = historyEntry(cli);
    entry.product = cli.positionals(1).first();
    auto model = openScreen(cli);
    model->deleteOldItem(entry);
}

SectionSheetModel& openSheet(CliContext& cli, std::unique_ptr<SectionSheetModel>& sheet) {
    sheet = std::make_unique<SectionSheetModel>(cli.store, SectionSheetModel::Shopping);
    return *sheet;
}

void sections(CliContext& cli) {
    cli.positionals(0);
    std::unique_ptr<SectionSheetModel> sheet;
    cli.print(QJsonArray::fromStringList(openSheet(cli, sheet).entries()));
}

void sectionAdd(CliContext& cli) {
    const QString name = cli.positionals(1).first();
    std::unique_ptr<SectionSheetModel> sheet;
    SectionSheetModel& s = openSheet(cli, sheet);
    s.setNewCategory(name);
    s.addSection();
    s.sheetClosed();
}

void sectionRemove(CliContext& cli) {
    const QString name = cli.positionals(1).first();
    std::unique_ptr<SectionSheetModel> sheet;
    SectionSheetModel& s = openSheet(cli, sheet);
    if (!s.entries().contains(name)) {
        throw CommandError{QStringLiteral("the section sheet lists no \"%1\"").arg(name)};
    }
    s.removeSection(name);
    s.sheetClosed();
}
} // namespace

QList<CliCommand> shoppingCommands() {
    return {
        {QStringLiteral("add"),
         QStringLiteral("add NAME [--quantity Q] [--store S] [--section SECTION]"), add},
        {QStringLiteral("check"), QStringLiteral("check TEXT [--store S] [--section SECTION]"),
         check},
        {QStringLiteral("move-home"),
         QStringLiteral("move-home TEXT [--store S] [--section SECTION]"), moveHome},
        {QStringLiteral("edit"),
         QStringLiteral("edit INDEX [--name N] [--quantity Q] [--store S] [--section NAME]"), edit},
        {QStringLiteral("groups"), QStringLiteral("groups [--store-filter TEXT]"), groups},
        {QStringLiteral("suggest"), QStringLiteral("suggest TEXT"), suggest},
        {QStringLiteral("history"), QStringLiteral("history"), history},
        {QStringLiteral("history-add"),
         QStringLiteral("history-add PRODUCT [--store S] [--section SECTION] [--quantity Q]"),
         historyAdd},
        {QStringLiteral("history-delete"),
         QStringLiteral("history-delete PRODUCT [--store S] [--section SECTION]"), historyDelete},
        {QStringLiteral("sections"), QStringLiteral("sections"), sections},
        {QStringLiteral("section-add"), QStringLiteral("section-add NAME"), sectionAdd},
        {QStringLiteral("section-remove"), QStringLiteral("section-remove NAME"), sectionRemove},
    };
}
