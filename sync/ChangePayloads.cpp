#include "sync/ChangePayloads.h"

#include "store/TextFormat.h"

namespace ChangePayloads {

namespace {

const QString prefixes[KindCount] = {
    QStringLiteral("ShoppingItems+"), QStringLiteral("FridgeItems+"),    QStringLiteral("Stores+"),
    QStringLiteral("Sections+"),      QStringLiteral("FridgeSections+"),
};

void appendMissing(TextList& list, const TextList& names) {
    for (const QString& name : names) {
        if (!list.contains(name)) {
            list << name;
        }
    }
}

// De-duplicated, with "[none]" first once the list has any entry ("[none]" alone included: a
// sender without sections of its own must not leave the receiver with none at all, which the
// next load would fill with the default sections).
TextList sectionList(TextList sections) {
    if (sections.isEmpty()) {
        return sections;
    }
    sections.removeAll(noSection);
    sections.prepend(noSection);
    return sections;
}

} // namespace

TextList namesOf(const QString& body) {
    TextList names;
    for (const QString& line : body.split(TextFormat::lineSeparator)) {
        if (!line.isEmpty() && line != QLatin1String("null")) {
            names << line;
        }
    }
    return names;
}

QString prefix(Kind kind) {
    return kind < KindCount ? prefixes[kind] : QString();
}

Kind kindOf(const QString& payload) {
    for (int kind = 0; kind < KindCount; ++kind) {
        if (payload.startsWith(prefixes[kind])) {
            return Kind(kind);
        }
    }
    return Unknown;
}

bool replacesList(Kind kind) {
    return kind == ShoppingItems || kind == FridgeItems || kind == Sections ||
           kind == FridgeSections;
}

QStringList changePayloads(const MealPlanSnapshot& state) {
    using namespace TextFormat;
    return {
        prefixes[ShoppingItems] + encodeTable(state.shoppingList),
        prefixes[FridgeItems] + encodeHomeTable(state.fridgeList),
        prefixes[Stores] + encodeList(state.stores),
        prefixes[Sections] + encodeList(state.shoppingSections),
        prefixes[FridgeSections] + encodeList(state.fridgeSections),
    };
}

bool applyChangePayload(const QString& payload, MealPlanSnapshot& state) {
    using namespace TextFormat;
    const Kind kind = kindOf(payload);
    if (kind == Unknown) {
        return false;
    }
    const QString body = payload.mid(prefixes[kind].size());
    switch (kind) {
    case ShoppingItems:
        state.shoppingList = decodeTable(body, FillRule::Shopping);
        return true;
    case FridgeItems:
        state.fridgeList = decodeTable(body, FillRule::Home);
        return true;
    case Stores:
        appendMissing(state.stores, namesOf(body));
        return true;
    case Sections:
    case FridgeSections: {
        // A sender always has "[none]" at least; an empty body changes nothing rather than leave
        // the receiver without any section.
        TextList sections;
        appendMissing(sections, namesOf(body));
        if (sections.isEmpty()) {
            return false;
        }
        (kind == Sections ? state.shoppingSections : state.fridgeSections) = sectionList(sections);
        return true;
    }
    case KindCount:
    case Unknown:
        break;
    }
    return false;
}

} // namespace ChangePayloads
