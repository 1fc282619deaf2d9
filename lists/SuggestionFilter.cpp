/*
 * Matches typed text against a suggestion list by lowercased prefix. `filter` runs `matching` on
 * the scheduler's background queue over copies of the list and the text, then returns to the main
 * queue, where a token from `latest_` decides whether the result is still wanted.
 */
#include "lists/SuggestionFilter.h"

#include "platform/Scheduler.h"
#include "store/TextHelpers.h"

QStringList SuggestionFilter::matching(const TextList& suggestions, const QString& typed) {
    QStringList matches;
    // An empty text matches nothing rather than everything.
    if (typed.isEmpty()) {
        return matches;
    }
    const QString prefix = lowercaseKey(typed);
    for (const QString& entry : suggestions) {
        if (startsWithLowercased(entry, prefix)) {
            matches.append(entry);
        }
    }
    return matches;
}

void SuggestionFilter::filter(Scheduler& scheduler, const TextList& suggestions,
                              const QString& typed, Deliver deliver) {
    // Taken before the empty check, so even an empty text outdates every run still in the
    // background.
    auto stillNewest = latest_.begin();
    if (typed.isEmpty()) {
        deliver({});
        return;
    }
    scheduler.inBackground([&scheduler, suggestions, typed, deliver = std::move(deliver),
                            stillNewest = std::move(stillNewest)]() mutable {
        QStringList matches = matching(suggestions, typed);
        scheduler.onMain([matches = std::move(matches), deliver = std::move(deliver),
                          stillNewest = std::move(stillNewest)] {
            if (stillNewest()) {
                deliver(matches);
            }
        });
    });
}
