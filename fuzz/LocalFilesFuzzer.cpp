// The decoders of the ten local files and trimTrailingBlanks, on any bytes a file may hold.
#include "fuzz/FuzzCheck.h"
#include "store/TextFormat.h"
#include "store/TextHelpers.h"

#include <QSet>
#include <QStringDecoder>

#include <cstdint>

using namespace TextFormat;

namespace {

// Every row a table decoder gives has at least two cells, and a row of at most `cellLimit`
// cells is written back by its encoder so that it reads as the same row.
void checkTable(const Table& table, qsizetype cellLimit, FillRule fill,
                QString (*encode)(const Table&)) {
    for (const Row& row : table) {
        FUZZ_CHECK(row.size() >= 2);
        if (row.size() <= cellLimit) {
            const Table again = decodeTable(encode(Table{row}), fill);
            FUZZ_CHECK(again.size() == 1 && again.first() == row);
        }
    }
}

void checkList(const TextList& list) {
    for (const QString& entry : list) {
        FUZZ_CHECK(!entry.isEmpty() && entry != QStringLiteral("null"));
        FUZZ_CHECK(!entry.contains(lineSeparator));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Read as the documents folder reads a file: UTF-8, invalid sequences as U+FFFD.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text =
        utf8.decode(QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size)));

    const QString trimmed = trimTrailingBlanks(text);
    FUZZ_CHECK(text.startsWith(trimmed));
    FUZZ_CHECK(trimTrailingBlanks(trimmed) == trimmed);

    // "shoppingList.csv" and "fridgeItems.csv".
    checkTable(decodeTable(text, FillRule::Shopping), 5, FillRule::Shopping, encodeTable);
    checkTable(decodeTable(text, FillRule::Home), 3, FillRule::Home, encodeHomeTable);

    // "oldShoppingList.csv": at most 30 rows, no two with the same name and store.
    const Table history = decodeHistoryTable(text);
    FUZZ_CHECK(history.size() <= historyLimit);
    QSet<QPair<QString, QString>> seen;
    for (const Row& row : history) {
        FUZZ_CHECK(row.size() >= 2);
        FUZZ_CHECK(!seen.contains({row[0], row[1]}));
        seen.insert({row[0], row[1]});
    }

    // The section, suggestion and store lists.
    checkList(decodeList(text));
    const TextList stores = decodeStoresList(text);
    checkList(stores);
    for (const QString& store : stores) {
        FUZZ_CHECK(!store.toLower().contains(QStringLiteral("test")));
    }

    // The three mappings: keys and values come trimmed.
    const Mapping mapping = decodeMapping(text);
    for (auto it = mapping.begin(); it != mapping.end(); ++it) {
        FUZZ_CHECK(trimTrailingBlanks(it.key()) == it.key());
        FUZZ_CHECK(trimTrailingBlanks(it.value()) == it.value());
    }
    return 0;
}
