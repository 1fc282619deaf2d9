// The change-message payloads another user's phone sends: any text, split at U+0000 into several
// payloads, applied one after another to a receiver's lists, and merged into them as an approval
// and a phone without metadata do.
#include "fuzz/FuzzCheck.h"
#include "store/TextFormat.h"
#include "sync/ChangePayloads.h"
#include "sync/ListsReplica.h"
#include "sync/SenderMemory.h"

#include <QStringDecoder>

#include <cstdint>

using namespace ChangePayloads;

namespace {

MealPlanSnapshot receiver() {
    MealPlanSnapshot state;
    state.shoppingList = {
        {QStringLiteral("Milk"), QString(), QStringLiteral("1 l"), QStringLiteral(";Dairy")},
        {QStringLiteral("Bread"), QStringLiteral("Bakery"), QString(), QString()}};
    state.fridgeList = {{QStringLiteral("Eggs"), QStringLiteral("6"), QStringLiteral("Fridge")}};
    state.stores = {QStringLiteral("Bakery")};
    state.shoppingSections = {noSection, QStringLiteral("Dairy")};
    state.fridgeSections = {noSection, QStringLiteral("Fridge")};
    return state;
}

// The five lists a payload may touch.
bool sameLists(const MealPlanSnapshot& a, const MealPlanSnapshot& b) {
    return a.shoppingList == b.shoppingList && a.fridgeList == b.fridgeList &&
           a.stores == b.stores && a.shoppingSections == b.shoppingSections &&
           a.fridgeSections == b.fridgeSections;
}

// A section list is empty or "[none]" first, with no repeats and no empty or "null" entry.
void checkSections(const TextList& sections) {
    if (sections.isEmpty()) {
        return;
    }
    FUZZ_CHECK(sections.first() == noSection);
    for (qsizetype i = 0; i < sections.size(); ++i) {
        FUZZ_CHECK(!sections[i].isEmpty() && sections[i] != QStringLiteral("null"));
        FUZZ_CHECK(sections.indexOf(sections[i]) == i);
    }
}

// Store names only add: the old names stay in their order, a new name comes once.
void checkStoresOnlyAdd(const TextList& before, const TextList& after) {
    FUZZ_CHECK(after.mid(0, before.size()) == before);
    for (qsizetype i = before.size(); i < after.size(); ++i) {
        FUZZ_CHECK(!after[i].isEmpty() && after[i] != QStringLiteral("null"));
        FUZZ_CHECK(after.indexOf(after[i]) == i);
    }
}

bool fitsCells(const Table& table, qsizetype cellLimit) {
    for (const Row& row : table) {
        if (row.size() > cellLimit) {
            return false;
        }
    }
    return true;
}

// What a phone sends of its lists, the receiver applies as the same lists.
void checkRoundTrip(const MealPlanSnapshot& sender) {
    MealPlanSnapshot copy;
    for (const QString& payload : changePayloads(sender)) {
        applyChangePayload(payload, copy);
    }
    // Rows over the encoder's cell count cannot be written as they are.
    if (fitsCells(sender.shoppingList, 5)) {
        FUZZ_CHECK(copy.shoppingList == sender.shoppingList);
    }
    if (fitsCells(sender.fridgeList, 3)) {
        FUZZ_CHECK(copy.fridgeList == sender.fridgeList);
    }
    FUZZ_CHECK(copy.stores == sender.stores);
    if (!sender.shoppingSections.isEmpty()) {
        FUZZ_CHECK(copy.shoppingSections == sender.shoppingSections);
    }
    if (!sender.fridgeSections.isEmpty()) {
        FUZZ_CHECK(copy.fridgeSections == sender.fridgeSections);
    }
}

void checkApply(const QString& payload, MealPlanSnapshot& state) {
    const MealPlanSnapshot before = state;
    const Kind kind = kindOf(payload);
    const bool applied = applyChangePayload(payload, state);
    if (!applied) {
        FUZZ_CHECK(sameLists(before, state));
    }
    FUZZ_CHECK(applied || kind != ShoppingItems);
    FUZZ_CHECK(applied || kind != FridgeItems);
    FUZZ_CHECK(!applied || kind != Unknown);
    // A payload touches its own list only.
    if (kind != ShoppingItems) {
        FUZZ_CHECK(state.shoppingList == before.shoppingList);
    }
    if (kind != FridgeItems) {
        FUZZ_CHECK(state.fridgeList == before.fridgeList);
    }
    if (kind != Sections) {
        FUZZ_CHECK(state.shoppingSections == before.shoppingSections);
    }
    if (kind != FridgeSections) {
        FUZZ_CHECK(state.fridgeSections == before.fridgeSections);
    }
    checkStoresOnlyAdd(before.stores, state.stores);
    checkSections(state.shoppingSections);
    checkSections(state.fridgeSections);
}

// Merging a sender's plain payloads (as an approval and a phone without metadata do) keeps every
// store name the receiver had, and every row the payload sends is on the merged list.
void checkMerge(const QString& payload, qint64 timestamp, SenderLists& sent, ListsReplica& lists) {
    const Kind kind = kindOf(payload);
    if (kind == Unknown) {
        return;
    }
    const TextList storesBefore = lists.stores.names();
    mergePlainPayload(kind, payload.mid(prefix(kind).size()), QStringLiteral("sender"), timestamp,
                      sent, lists);
    for (const QString& name : storesBefore) {
        FUZZ_CHECK(lists.stores.contains(name));
    }
    if (kind == ShoppingItems || kind == FridgeItems) {
        MealPlanSnapshot merged;
        lists.applyTo(merged);
        const Table& rows = kind == ShoppingItems ? sent.shopping : sent.fridge;
        const Table& joined = kind == ShoppingItems ? merged.shoppingList : merged.fridgeList;
        for (const Row& row : rows) {
            FUZZ_CHECK(joined.contains(row));
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text =
        utf8.decode(QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size)));
    const QStringList payloads = text.split(QChar(0));

    MealPlanSnapshot applied = receiver();
    MealPlanSnapshot joined = receiver();
    ListsReplica lists;
    lists.identify(joined);
    SenderLists sent;
    qint64 timestamp = 1'700'000'000'000;
    for (const QString& payload : payloads) {
        checkApply(payload, applied);
        checkMerge(payload, timestamp += 1000, sent, lists);
    }
    lists.applyTo(joined);
    checkRoundTrip(applied);
    checkRoundTrip(joined);
    return 0;
}
