#pragma once

#include "store/MealPlanSnapshot.h"

#include <QStringList>

// The five payloads of a change message and what each does to the receiver's lists. A payload is
// a fixed prefix followed by the encoded list.
namespace ChangePayloads {

// The message type of every change message.
inline const QString messageType = QStringLiteral("SHOPPINGLISTMODIF");

// The prefixes, in the order a sender writes them.
enum Kind { ShoppingItems, FridgeItems, Stores, Sections, FridgeSections, KindCount, Unknown };
QString prefix(Kind kind);
// The kind a payload starts with; Unknown when it has none of the prefixes.
Kind kindOf(const QString& payload);
// Kinds that replace a list of the receiver (all but "Stores+", which only adds).
bool replacesList(Kind kind);

// The names of a list body: one per line, neither empty nor "null".
TextList namesOf(const QString& body);

// The five payloads of a state, in the order they are sent.
QStringList changePayloads(const MealPlanSnapshot& state);

// Applies one payload to `state`. "ShoppingItems+" and "FridgeItems+" replace the list, also with
// an empty body (the sender's list is empty); "Stores+" adds names the receiver lacks;
// "Sections+" and "FridgeSections+" replace the sections, de-duplicated, with "[none]" first.
// Returns false, changing nothing, for a payload of no kind.
bool applyChangePayload(const QString& payload, MealPlanSnapshot& state);

} // namespace ChangePayloads
