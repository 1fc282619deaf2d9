#pragma once

#include "cli/CliContext.h"

#include <QJsonObject>
#include <QList>

class ItemEditor;
class GroupedListModel;
class ListTab;

// The commands both list tabs have, one set parametrised by the tab; they work through the root
// view's tab as the app shows it (header, insert bar and list shown):
//   <list> [--store-filter TEXT]                 the grouped list as JSON
//   <prefix>add NAME [--quantity Q] [--store S] [--section SECTION]
//   <prefix>edit INDEX [--name N] [--quantity Q] [--store S] [--section NAME]
//   <prefix>sections | <prefix>section-add NAME | <prefix>section-remove NAME
// The store options exist only for a tab with a store field; --section of an add names one of
// the tab's sections, --section of an edit one of the editor's sections.
struct ListCommandSet {
    QString prefix;      // "" for the shopping tab, "home-" for the at-home tab
    QString listCommand; // the command that prints the grouped list
    // The root view's tab, shown.
    std::function<ListTab&(CliContext&)> open;
    // One row of the grouped list as JSON.
    std::function<QJsonObject(const GroupedListModel&, int row)> itemJson;
    // For a tab with a store field: shows it for this command only and fills it; filters the list
    // by store; writes the editor's store field. Empty for a tab without one.
    std::function<void(ListTab&, const QString&)> useStore;
    std::function<void(ListTab&, const QString&)> filterByStore;
    std::function<void(ItemEditor&, const QString&)> editStore;
};

QList<CliCommand> listCommands(const ListCommandSet& set);

// The command called `name` (which must be there).
const CliCommand& commandNamed(const QList<CliCommand>& commands, const QString& name);

// The index of `name` in `names`; a name that is not there ends the command with `what` and the
// name as its error.
int indexIn(const QStringList& names, const QString& name, const QString& what);
