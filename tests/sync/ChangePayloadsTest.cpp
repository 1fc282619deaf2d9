/*
 * Checks the text payloads that carry list changes between phones. Each payload kind is applied
 * with applyChangePayload to the same receiver state and compared field by field against an
 * expected state built from a fresh copy. The second test applies everything changePayloads
 * produces to an empty receiver and expects the sender's five lists back.
 */
#include "sync/ChangePayloads.h"
#include "store/TextFormat.h"

#include <gtest/gtest.h>

using namespace ChangePayloads;

namespace {

// Shared starting state for both tests; Milk's last field holds a semicolon, so the encoding of
// that character is exercised from the start.
MealPlanSnapshot receiverState() {
    MealPlanSnapshot state;
    state.shoppingList = {{"Bread", "", "", ""}, {"Milk", "Market", "1", "null;Dairy"}};
    state.fridgeList = {{"Eggs", "6", "Top"}};
    state.stores = {"Market", "Bakery"};
    state.shoppingSections = {"[none]", "Dairy"};
    state.fridgeSections = {"[none]", "Top"};
    return state;
}

} // namespace

TEST(ChangePayloads, EachKindOnTheReceiversLists) {
    struct Case {
        const char* name;
        QString payload;
        bool applies;
        // What the receiver holds afterwards, field by field (untouched fields stay as they were).
        std::function<void(MealPlanSnapshot&)> expect;
    };
    // Each expectation mutates a fresh copy of receiverState, so a lambda that does nothing
    // asserts that no field changed.
    const Case cases[] = {
        {"shopping rows replace the list", "ShoppingItems+\nTea;;;\nJam;Market;2;null#SEMICOLFruit",
         true,
         [](MealPlanSnapshot& s) {
             // The "#SEMICOL" in the payload's last field comes back as a semicolon in the row.
             s.shoppingList = {{"Tea", "", "", ""}, {"Jam", "Market", "2", "null;Fruit"}};
         }},
        {"an empty shopping list empties the receiver's", "ShoppingItems+", true,
         [](MealPlanSnapshot& s) { s.shoppingList.clear(); }},
        {"at-home rows replace the list", "FridgeItems+\nButter;1;[none]", true,
         [](MealPlanSnapshot& s) {
             s.fridgeList = {{"Butter", "1", "[none]"}};
         }},
        {"an empty at-home list empties the receiver's", "FridgeItems+", true,
         [](MealPlanSnapshot& s) { s.fridgeList.clear(); }},
        {"stores only add what is missing", "Stores+\nCorner\nnull\n\nMarket", true,
         [](MealPlanSnapshot& s) {
             // Stores are merged, not replaced: the receiver's Bakery stays, Corner is appended,
             // and "null", the empty line and the already present Market are all dropped.
             s.stores = {"Market", "Bakery", "Corner"};
         }},
        {"no stores remove nothing", "Stores+", true, [](MealPlanSnapshot&) {}},
        {"sections are de-duplicated with [none] first", "Sections+\nFruit\nFruit", true,
         [](MealPlanSnapshot& s) {
             // Sections are replaced, unlike stores: the receiver's Dairy does not survive, and
             // the duplicate Fruit collapses to one entry.
             s.shoppingSections = {"[none]", "Fruit"};
         }},
        {"[none] moves to the front", "Sections+\nFruit\n[none]\nnull", true,
         [](MealPlanSnapshot& s) {
             // The sender's "[none]" is not kept at its position and "null" is dropped, leaving
             // the same list as the case above.
             s.shoppingSections = {"[none]", "Fruit"};
         }},
        {"at-home sections likewise", "FridgeSections+\nCellar\n\nCellar", true,
         [](MealPlanSnapshot& s) {
             s.fridgeSections = {"[none]", "Cellar"};
         }},
        {"a sender with no sections of its own leaves [none] alone", "Sections+\n[none]", true,
         [](MealPlanSnapshot& s) { s.shoppingSections = {"[none]"}; }},
        {"sections without any name leave the receiver's", "FridgeSections+\nnull", false,
         [](MealPlanSnapshot&) {}},
        {"a payload of no kind changes nothing", "Shopping\nTea", false, [](MealPlanSnapshot&) {}},
    };
    // State and expectation are rebuilt for every case, so one case's changes never leak into the
    // next.
    for (const Case& c : cases) {
        MealPlanSnapshot state = receiverState();
        MealPlanSnapshot expected = receiverState();
        c.expect(expected);
        // The return value tells whether the payload was applied; for false cases the field checks
        // below still require that nothing changed.
        EXPECT_EQ(applyChangePayload(c.payload, state), c.applies) << c.name;
        EXPECT_EQ(state.shoppingList, expected.shoppingList) << c.name;
        EXPECT_EQ(state.fridgeList, expected.fridgeList) << c.name;
        EXPECT_EQ(state.stores, expected.stores) << c.name;
        EXPECT_EQ(state.shoppingSections, expected.shoppingSections) << c.name;
        EXPECT_EQ(state.fridgeSections, expected.fridgeSections) << c.name;
    }
}

TEST(ChangePayloads, TheFivePayloadsCarryTheFiveListsInOrder) {
    MealPlanSnapshot sender = receiverState();
    // A name containing a semicolon must survive the round trip through the payload text.
    sender.shoppingList << Row{"Semi;colon", "", "", ""};
    const QStringList payloads = changePayloads(sender);
    // One payload per list, in the fixed order checked below.
    ASSERT_EQ(payloads.size(), 5);
    const QStringList prefixes{"ShoppingItems+", "FridgeItems+", "Stores+", "Sections+",
                               "FridgeSections+"};
    for (int i = 0; i < 5; ++i) {
        EXPECT_TRUE(payloads[i].startsWith(prefixes[i])) << payloads[i].toStdString();
    }
    // A default-constructed receiver; the return values are ignored, and only the resulting lists
    // must equal the sender's.
    MealPlanSnapshot receiver;
    for (const QString& payload : payloads) {
        applyChangePayload(payload, receiver);
    }
    EXPECT_EQ(receiver.shoppingList, sender.shoppingList);
    EXPECT_EQ(receiver.fridgeList, sender.fridgeList);
    EXPECT_EQ(receiver.stores, sender.stores);
    EXPECT_EQ(receiver.shoppingSections, sender.shoppingSections);
    EXPECT_EQ(receiver.fridgeSections, sender.fridgeSections);
}
