/*
 * Drives the home-list commands of the command-line program through CliProfile runs and checks
 * their effect through the dump command's fridgeList rows, the grouped home output and the
 * sections list. A change that succeeds exits 0 and prints nothing; a refusal exits 1 with a
 * message on stderr and changes nothing; a missing argument exits 2.
 */
#include "tests/cli/CliRun.h"

#include <QJsonArray>
#include <QJsonObject>

namespace {
class HomeCommands : public CliProfile {
protected:
    // Runs a command that must succeed silently.
    void change(const QStringList& arguments) const {
        const CliResult result = run(arguments);
        ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
        EXPECT_TRUE(result.out.isEmpty()) << result.out.toStdString();
    }

    // Each fridgeList row is an array of strings: name and quantity, plus a third section cell
    // once a section has been given, left empty after it is cleared with [none].
    QJsonArray fridgeList() const { return run({"dump"}).json().object()["fridgeList"].toArray(); }
};

// Builds the same nested JSON array shape that fridgeList returns, so expected rows compare with
// EXPECT_EQ.
QJsonArray rows(std::initializer_list<QStringList> list) {
    QJsonArray out;
    for (const QStringList& row : list) {
        out.append(QJsonArray::fromStringList(row));
    }
    return out;
}
} // namespace

TEST_F(HomeCommands, AddGroupEditMoveAndDelete) {
    change({"home-add", "Milk", "--quantity", "1 l"});
    change({"home-add", "Eggs", "--quantity", "6", "--section", "Fridge"});
    change({"home-add", "Salt"});
    EXPECT_EQ(fridgeList(), rows({{"Milk", "1 l"}, {"Eggs", "6", "Fridge"}, {"Salt", ""}}));

    // Items without a section are grouped under an empty name, listed first, then each section
    // follows; items keep their added order within a group.
    const QJsonDocument groups = QJsonDocument::fromJson(
        R"([{"name": "", "items": [{"name": "Milk", "quantity": "1 l"},
                                   {"name": "Salt", "quantity": ""}]},
            {"name": "Fridge", "items": [{"name": "Eggs", "quantity": "6"}]}])");
    EXPECT_EQ(run({"home"}).json(), groups);

    // Rows are addressed by zero-based index, so 2 is Salt and 1 is Eggs; [none] clears the
    // section.
    change({"home-edit", "2", "--quantity", "500 g", "--section", "Pantry"});
    change({"home-edit", "1", "--name", "Free-range eggs", "--section", "[none]"});
    EXPECT_EQ(fridgeList(),
              rows({{"Milk", "1 l"}, {"Free-range eggs", "6", ""}, {"Salt", "500 g", "Pantry"}}));

    // Moving an item keeps its quantity, in the third cell of the four-cell shopping row; deleting
    // needs the matching quantity, since the quantity is part of the item.
    change({"home-to-list", "Milk", "--quantity", "1 l"});
    change({"home-delete", "Salt", "--quantity", "500 g"});
    const QJsonObject dump = run({"dump"}).json().object();
    EXPECT_EQ(dump["fridgeList"].toArray(), rows({{"Free-range eggs", "6", ""}}));
    EXPECT_EQ(dump["shoppingList"].toArray(), rows({{"Milk", "", "1 l", ""}}));
}

TEST_F(HomeCommands, RefusalsExitWithStatusOneAndChangeNothing) {
    change({"home-add", "Milk", "--quantity", "1 l"});
    const QList<QStringList> refused{
        {"home-add", "Peas", "--section", "Cellar"},   // not an at-home section
        {"home-delete", "Milk"},                       // the quantity is part of the item
        {"home-to-list", "Bread"},                     // no such item
        {"home-edit", "4"},                            // no such row
        {"home-edit", "0", "--section", "Spice rack"}, // not one of the editor's sections
        {"home-section-remove", "[none]"},             // never listed, never removed
        {"home-section-remove", "Cellar"},             // not there
        {"home-section-add", "Fish;Meat"},             // ";" would split the section cell
    };
    for (const QStringList& arguments : refused) {
        const CliResult result = run(arguments);
        EXPECT_EQ(result.exitCode, 1) << arguments.join(' ').toStdString();
        EXPECT_FALSE(result.err.isEmpty()) << arguments.join(' ').toStdString();
    }
    EXPECT_EQ(fridgeList(), rows({{"Milk", "1 l"}}));
    // A name with no matching row is a refusal, exit 1, while a missing argument is a usage error,
    // exit 2.
    EXPECT_EQ(run({"home-edit", "x"}).exitCode, 1) << "no row named x";
    EXPECT_EQ(run({"home-edit"}).exitCode, 2) << "INDEX or NAME is required";
    EXPECT_EQ(run({"home-add"}).exitCode, 2) << "NAME is required";
}

TEST_F(HomeCommands, SectionSheet) {
    EXPECT_EQ(run({"home-sections"}).json(),
              QJsonDocument(QJsonArray{"Fridge", "Freezer", "Pantry"}));
    change({"home-section-add", "Cellar"});
    // Adding a section that already exists succeeds silently; new sections go to the end of the
    // list.
    change({"home-section-add", "Cellar"});
    change({"home-section-remove", "Freezer"});
    change({"home-section-remove", "Cellar"});
    EXPECT_EQ(run({"home-sections"}).json(),
              QJsonDocument(QJsonArray{"Fridge", "Pantry", "Cellar"}));
    change({"home-add", "Potatoes", "--section", "Cellar"});
    EXPECT_EQ(fridgeList(), rows({{"Potatoes", "", "Cellar"}}));
}
