/*
 * Implements the commands both list tabs share, each bound to a ListCommandSet that says how to
 * open the tab, how to turn a row into JSON and, for a tab with a store field, how to fill, filter
 * and edit that field. Every command takes its options before its positionals, then opens the tab
 * and drives its entry row, item editor or section sheet as the app's screens would. Bad input
 * ends the command as a CommandError.
 */
#include "cli/ListCommands.h"

#include "app/AppServices.h"
#include "lists/ItemEditor.h"
#include "lists/ListTab.h"
#include "store/MealPlan.h"
#include "store/TextHelpers.h"

#include <QJsonArray>

// indexOf gives -1 for an absent name, and that case throws, so a returned index always points
// into names; it is narrowed from qsizetype to int.
int indexIn(const QStringList& names, const QString& name, const QString& what) {
    const qsizetype index = names.indexOf(name);
    if (index < 0) {
        throw CommandError{QStringLiteral("%1 \"%2\"").arg(what, name)};
    }
    return int(index);
}

namespace {
// The grouped list as [{name, items: [...]}], one entry per section.
QJsonArray groupsJson(const ListCommandSet& set, const GroupedListModel& rows) {
    // Rows come in display order; items gathers the current section's rows and is flushed into
    // groups when the next row starts a section or the list ends. With A and B in section X and C
    // in Y, flushes happen after B, because row 2 is firstInSection, and after C, giving two
    // groups.
    QJsonArray groups;
    QJsonArray items;
    for (int i = 0; i < rows.count(); ++i) {
        items.append(set.itemJson(rows, i));
        const QString section = rows.section(i);
        if (i + 1 == rows.count() || rows.firstInSection(i + 1)) {
            groups.append(
                QJsonObject{{QStringLiteral("name"), section}, {QStringLiteral("items"), items}});
            items = QJsonArray();
        }
    }
    return groups;
}

void printList(const ListCommandSet& set, CliContext& cli) {
    // The filter option is read only for a tab that has filterByStore; positionals(0) is called
    // after all options have been taken.
    const auto filter =
        set.filterByStore ? cli.takeName(QStringLiteral("store-filter")) : std::nullopt;
    cli.positionals(0);
    ListTab& tab = set.open(cli);
    if (filter) {
        set.filterByStore(tab, *filter);
        // The filter is applied after the tab opens, and the wait lets the list regroup before
        // rows() is read.
        cli.waitIdle();
    }
    cli.print(groupsJson(set, *tab.rows()));
}

void add(const ListCommandSet& set, CliContext& cli) {
    const auto store = set.useStore ? cli.takeName(QStringLiteral("store")) : std::nullopt;
    const auto section = cli.takeName(QStringLiteral("section"));
    const auto quantity = cli.takeOption(QStringLiteral("quantity"));
    const QString name = cli.names(1).first();
    ListTab& tab = set.open(cli);
    EntryRow& entry = *tab.entry();
    if (store) {
        set.useStore(tab, *store);
    }
    entry.setSelectedCategory(
        section ? indexIn(entry.sections(), *section, QStringLiteral("no section named")) : 0);
    entry.setNewQuantity(quantity.value_or(QString()));
    // The steps mirror typing into the entry row: section, quantity, then name, with add()
    // committing them last.
    entry.setNewIngredient(name);
    entry.add();
}

void edit(const ListCommandSet& set, CliContext& cli) {
    const auto name = cli.takeName(QStringLiteral("name"));
    const auto quantity = cli.takeOption(QStringLiteral("quantity"));
    const auto store = set.editStore ? cli.takeName(QStringLiteral("store")) : std::nullopt;
    const auto section = cli.takeName(QStringLiteral("section"));
    // A row by its place on the list, or the first row of that name: the name still finds the
    // row when changes from other phones moved it.
    const QString target = cli.positionals(1).first();
    // A target such as "3" parses as index 3; any other text goes through typedText and is
    // compared with cell 0 of the tab's table, and the first match's offset becomes the index. An
    // empty prefix marks the shopping tab, so the table chosen follows the prefix.
    bool isNumber = false;
    int index = target.toInt(&isNumber);
    if (!isNumber) {
        const QString targetName = typedText(target);
        const Table& rows =
            set.prefix.isEmpty() ? cli.store.shoppingList() : cli.store.fridgeList();
        const auto found = std::find_if(rows.cbegin(), rows.cend(),
                                        [&](const Row& row) { return row.value(0) == targetName; });
        if (found == rows.cend()) {
            throw CommandError{QStringLiteral("no row named \"%1\"").arg(targetName)};
        }
        index = int(found - rows.cbegin());
    }
    ItemEditor& editor = set.open(cli).itemEditor();
    editor.open(index);
    // load() returning false for the opened index is the only check on the index, so it also
    // covers a number past the end of the list.
    if (!editor.load()) {
        throw CommandError{QStringLiteral("no row %1 on the list").arg(index)};
    }
    // Only the options given change fields; the others keep what load() read, and save() writes
    // once at the end.
    if (name) {
        editor.setItem(*name);
    }
    if (quantity) {
        editor.setQuantity(*quantity);
    }
    if (store) {
        set.editStore(editor, *store);
    }
    if (section) {
        editor.setSelectedCategory(
            indexIn(editor.sections(), *section, QStringLiteral("the editor offers no section")));
    }
    editor.save();
}

// Both section commands reach the sheet through the entry row of the freshly opened tab.
SectionSheetModel& sheetOf(const ListCommandSet& set, CliContext& cli) {
    return *set.open(cli).entry()->sectionSheet();
}

void sections(const ListCommandSet& set, CliContext& cli) {
    cli.positionals(0);
    cli.print(QJsonArray::fromStringList(sheetOf(set, cli).entries()));
}

void sectionAdd(const ListCommandSet& set, CliContext& cli) {
    const QString name = cli.names(1).first();
    SectionSheetModel& sheet = sheetOf(set, cli);
    sheet.setNewCategory(name);
    sheet.addSection();
    // addSection reports a refusal through the sheet rather than a return value; a non-empty
    // refusal key is translated and ends the command before the sheet is closed.
    if (!sheet.refusal().isEmpty()) {
        throw CommandError{cli.services.tr(sheet.refusal())};
    }
    sheet.sheetClosed();
}

void sectionRemove(const ListCommandSet& set, CliContext& cli) {
    const QString name = cli.names(1).first();
    SectionSheetModel& sheet = sheetOf(set, cli);
    // The index is discarded; the lookup only makes an unknown name an error instead of a call to
    // removeSection.
    indexIn(sheet.entries(), name, QStringLiteral("the section sheet lists no"));
    sheet.removeSection(name);
    sheet.sheetClosed();
}
} // namespace

// The found iterator is dereferenced without a check, so the name must be in commands.
const CliCommand& commandNamed(const QList<CliCommand>& commands, const QString& name) {
    return *std::find_if(commands.cbegin(), commands.cend(),
                         [&](const CliCommand& command) { return command.name == name; });
}

QList<CliCommand> listCommands(const ListCommandSet& set) {
    const QString p = set.prefix;
    // The store option appears in the add and edit usage texts only when the tab has useStore.
    const QString store = set.useStore ? QStringLiteral(" [--store S]") : QString();
    // bind captures the set by value, so each command's closure holds its own copy of the set and
    // its functions.
    auto bind = [set](void (*command)(const ListCommandSet&, CliContext&)) {
        return [set, command](CliContext& cli) { command(set, cli); };
    };
    // With the home- prefix this yields home, home-add, home-edit, home-sections, home-section-add
    // and home-section-remove; the list command's name comes from listCommand, not from the
    // prefix.
    return {
        {set.listCommand,
         set.listCommand +
             (set.filterByStore ? QStringLiteral(" [--store-filter TEXT]") : QString()),
         bind(printList)},
        {p + QStringLiteral("add"),
         p + QStringLiteral("add NAME [--quantity Q]") + store +
             QStringLiteral(" [--section SECTION]"),
         bind(add)},
        {p + QStringLiteral("edit"),
         p + QStringLiteral("edit INDEX|NAME [--name N] [--quantity Q]") + store +
             QStringLiteral(" [--section NAME]"),
         bind(edit)},
        {p + QStringLiteral("sections"), p + QStringLiteral("sections"), bind(sections)},
        {p + QStringLiteral("section-add"), p + QStringLiteral("section-add NAME"),
         bind(sectionAdd)},
        {p + QStringLiteral("section-remove"), p + QStringLiteral("section-remove NAME"),
         bind(sectionRemove)},
    };
}
