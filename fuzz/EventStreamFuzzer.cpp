// The database client's event stream: the parser, fed the same bytes whole or in any pieces,
// gives the same events; each "put" and "patch" is applied to the local copy as the client does.
#include "backend/EventStreamParser.h"
#include "backend/JsonValues.h"
#include "backend/TreeCache.h"
#include "fuzz/FuzzCheck.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    // The first byte chooses how the rest is cut into pieces, as the network might.
    std::uint32_t cut = data[0] * 2654435761u + 1;
    const QByteArray stream(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));

    EventStreamParser whole;
    const QList<EventStreamParser::Event> events = whole.feed(stream);

    EventStreamParser pieces;
    QList<EventStreamParser::Event> fromPieces;
    for (qsizetype at = 0; at < stream.size();) {
        cut = cut * 1103515245u + 12345u;
        const qsizetype length = qsizetype((cut >> 16) % 17);
        fromPieces += pieces.feed(stream.mid(at, length));
        at += length;
    }
    FUZZ_CHECK(fromPieces.size() == events.size());
    for (qsizetype i = 0; i < events.size(); ++i) {
        FUZZ_CHECK(fromPieces[i].name == events[i].name);
        FUZZ_CHECK(fromPieces[i].data == events[i].data);
    }

    TreeCache cache;
    for (const EventStreamParser::Event& event : events) {
        if (event.name != "put" && event.name != "patch") {
            continue;
        }
        const std::optional<QVariant> value = JsonValues::parse(event.data);
        const QVariantMap change = value ? value->toMap() : QVariantMap();
        const QString path = change.value(QStringLiteral("path")).toString();
        if (!value || path.isEmpty()) {
            continue;
        }
        if (event.name == "put") {
            cache.put(path, change.value(QStringLiteral("data")));
        } else {
            cache.patch(path, JsonValues::patchChildren(event.data));
        }
        // The copy can always be written out again.
        JsonValues::serialize(cache.value());
    }
    return 0;
}
