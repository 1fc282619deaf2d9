#pragma once

#include "lists/LatestOnly.h"
#include "store/StoreTypes.h"

#include <functional>

class Scheduler;

// The autocompletion of the insert bars (shopping and at home): the names of a suggestion list
// that, lowercased, begin with the typed text lowercased. Filtering runs on the background queue
// over a copy of the list; only the newest run hands its result back.
class SuggestionFilter {
public:
    using Deliver = std::function<void(const QStringList& matches)>;

    // Every entry whose lowercase begins with `typed` lowercased, character by character, in
    // list order, duplicates kept.
    static QStringList matching(const TextList& suggestions, const QString& typed);

    // Empty `typed`: delivers an empty list at once. Otherwise filters a copy of `suggestions` in
    // the background and delivers on the main thread, unless a newer `filter` began meanwhile.
    void filter(Scheduler& scheduler, const TextList& suggestions, const QString& typed,
                Deliver deliver);

private:
    LatestOnly latest_;
};
