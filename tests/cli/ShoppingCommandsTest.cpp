/*
 * Drives the shopping commands end to end: adding rows with quantity, section and store; grouping
 * and suggesting; checking off into history and back; editing; managing sections; matching names
 * across Unicode compositions; and refusals. change runs a command that must succeed silently, and
 * dumped reads one field of the dump command's JSON. Each test chains runs that see the changes of
 * earlier runs.
 */
#include "tests/cli/CliRun.h"

#include <QJsonArray>
#include <QJsonObject>

namespace {
class ShoppingCommands : public CliProfile {
protected:
    // Runs a command that must succeed silently.
    void change(const QStringList& arguments) const {
        const CliResult result = run(arguments);
        // A failed ASSERT here only leaves this helper; the calling test goes on.
        ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
        EXPECT_TRUE(result.out.isEmpty()) << result.out.toStdString();
    }
    // A missing field gives an undefined QJsonValue, which equals none of the expected arrays.
    QJsonValue dumped(const char* field) const { return run({"dump"}).json().object()[field]; }
};
} // namespace

TEST_F(ShoppingCommands, AddGroupCheckAndHistory) {
    change({"add", "Milk", "--quantity", "2 l", "--section", "Dairy"});
    change({"add", "Bread", "--section", "Bakery", "--store", "Aldi"});
    change({"add", "Salt"});
    // Here the unsectioned group, named empty, comes before Bakery and Dairy. A quantity is shown
    // in parentheses after the name, as in "Milk (2 l)".
    const QJsonDocument groups = QJsonDocument::fromJson(R"json([
        {"name": "", "items": [{"item": ["Salt", ""], "imageUrl": null, "product": "Salt"}]},
        {"name": "Bakery", "items": [{"item": ["Bread", "Aldi"], "imageUrl": null, "product": "Bread"}]},
        {"name": "Dairy", "items": [{"item": ["Milk (2 l)", ""], "imageUrl": null, "product": "Milk"}]}])json");
    EXPECT_EQ(run({"groups"}).json(), groups);
    // The filter "AL" matches the store Aldi whatever the case, which leaves only the Bakery
    // group.
    EXPECT_EQ(run({"groups", "--store-filter", "AL"}).json().array().size(), 1);
    EXPECT_EQ(run({"suggest", "s"}).json(), QJsonDocument(QJsonArray{"Salt"}));

    // The row is named by its shown text, quantity included.
    change({"check", "Milk (2 l)", "--section", "Dairy"});
    change({"move-home", "Salt"});
    EXPECT_EQ(dumped("fridgeList"), (QJsonArray{QJsonArray{"Salt", ""}}));
    // Newest first: Salt, moved home after Milk was bought, comes first.
    EXPECT_EQ(run({"history"}).json(), QJsonDocument::fromJson(R"json([
        {"product": "Salt", "section": "", "store": "", "quantity": ""},
        {"product": "Milk", "section": "Dairy", "store": "", "quantity": "2 l"}])json"));

    // Back on the list with the quantity it was bought with, or the one given.
    change({"history-add", "Milk", "--section", "Dairy"});
    // The fourth cell ends with the section, after a semicolon.
    EXPECT_EQ(dumped("shoppingList").toArray().last(),
              (QJsonArray{"Milk", "", "2 l", "null;Dairy"}));
    change({"history-add", "Milk", "--section", "Dairy", "--quantity", "1"});
    EXPECT_EQ(dumped("shoppingList").toArray().last(), (QJsonArray{"Milk", "", "1", "null;Dairy"}));
    // Only Milk's entry is removed, which leaves Salt's.
    change({"history-delete", "Milk", "--section", "Dairy"});
    EXPECT_EQ(run({"history"}).json().array().size(), 1);
}

TEST_F(ShoppingCommands, EditSectionsAndErrors) {
    change({"add", "Milk", "--store", "Aldi"});
    // Row 0 by index: name, quantity and section change, and the store stays.
    change({"edit", "0", "--name", "Oat milk", "--quantity", "1 l", "--section", "Bakery"});
    EXPECT_EQ(dumped("shoppingList"),
              (QJsonArray{QJsonArray{"Oat milk", "Aldi", "1 l", ";Bakery"}}));
    // A row by its name finds it wherever it moved.
    change({"add", "Tea"});
    change({"edit", "Tea", "--quantity", "20"});
    EXPECT_EQ(dumped("shoppingList").toArray().last(), (QJsonArray{"Tea", "", "20", ""}));

    change({"section-add", "Wine"});
    // Removing Deli, a section never added in this test, succeeds.
    change({"section-remove", "Deli"});
    const QJsonArray sections = run({"sections"}).json().array();
    EXPECT_EQ(sections.first(), "Bakery");
    EXPECT_EQ(sections.last(), "Wine");
    EXPECT_FALSE(sections.contains("[none]"));

    EXPECT_EQ(run({"add", "Tea", "--section", "Nowhere"}).exitCode, 1);
    // Refused; the stored row cell puts the section after a semicolon, as in ";Bakery".
    const CliResult refused = run({"section-add", "Fish;Meat"});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.err.contains("line break")) << refused.err.toStdString();
    EXPECT_EQ(run({"edit", "5", "--name", "X"}).exitCode, 1);
    EXPECT_EQ(run({"edit", "Coffee", "--name", "X"}).exitCode, 1);
    // Wine exists now but is still refused when editing.
    EXPECT_EQ(run({"edit", "0", "--section", "Wine"}).exitCode, 1)
        << "the editor offers the defaults";
    EXPECT_EQ(run({"check", "Nothing"}).exitCode, 1);
    // No name is a usage error with code 2, unlike the refusals above, which give 1.
    EXPECT_EQ(run({"add"}).exitCode, 2);
    // None of the refusals changed the list: it still holds Oat milk and Tea.
    EXPECT_EQ(dumped("shoppingList").toArray().size(), 2);
}

TEST_F(ShoppingCommands, TypedNamesFindWhatWasTypedInTheOtherComposition) {
    const QString composed = QStringLiteral("\u00c9pices");    // one code point
    const QString decomposed = QStringLiteral("E\u0301pices"); // E and a combining accent
    // Stored in composed form: the list holds the single code point, not the pair.
    change({"section-add", decomposed});
    const QJsonArray sections = run({"sections"}).json().array();
    EXPECT_TRUE(sections.contains(composed));
    EXPECT_FALSE(sections.contains(decomposed));
    for (const QString& typed : {composed, decomposed}) {
        const CliResult added = run({"add", "Cumin", "--section", typed});
        EXPECT_EQ(added.exitCode, 0) << added.err.toStdString();
    }
    const QString decomposedItem = QStringLiteral("Cre\u0300me");
    ASSERT_EQ(run({"add", decomposedItem, "--section", composed}).exitCode, 0);
    // The row's name and its section are both typed in the other composition than when they were
    // added.
    const CliResult checked = run({"check", QStringLiteral("Cr\u00e8me"), "--section", decomposed});
    EXPECT_EQ(checked.exitCode, 0) << checked.err.toStdString();
}

TEST_F(ShoppingCommands, CheckingOffTheSameRowTwiceLeavesOtherRowsAlone) {
    change({"add", "Milk", "--section", "Dairy"});
    change({"add", "Milk", "--section", "Bakery"});
    change({"check", "Milk", "--section", "Dairy"});
    // The first check removed only the Dairy row.
    EXPECT_EQ(run({"check", "Milk", "--section", "Dairy"}).exitCode, 1)
        << "no Milk is left in Dairy";
    EXPECT_EQ(dumped("shoppingList"), (QJsonArray{QJsonArray{"Milk", "", "", "null;Bakery"}}));
}
