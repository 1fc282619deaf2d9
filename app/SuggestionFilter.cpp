/*
 * Filters suggestion texts by a case-insensitive prefix. matching lowercases the typed text once
 * and tests each entry with startsWithLowercased, which compares ASCII text directly and
 * lowercases the whole entry only otherwise. filter runs matching in the background and delivers
 * on the main thread only when the callable from latest_.begin() returns true.
 */
#include "app/SuggestionFilter.h"

#include "platform/Scheduler.h"

namespace {
bool isAscii(QStringView text) {
    for (QChar c : text) {
        if (c.unicode() >= 0x80) {
            return false;
        }
    }
    return true;
}

// Maps only A to Z; every other code unit comes back unchanged.
char16_t asciiLower(char16_t c) {
    return (c >= u'A' && c <= u'Z') ? char16_t(c + (u'a' - u'A')) : c;
}
} // namespace

bool SuggestionFilter::startsWithLowercased(const QString& text, const QString& lowercasePrefix) {
    const qsizetype n = lowercasePrefix.size();
    if (isAscii(lowercasePrefix)) {
        // An ASCII prefix can only match text whose first n characters are ASCII too (no
        // lowercase mapping turns a non-ASCII character into an ASCII one, except U+0130 and
        // U+212A, which the slow path below handles).
        if (text.size() >= n && isAscii(QStringView(text).first(n))) {
            // Example: prefix "ab" against "ABc" compares 'a' with 'a' and 'b' with 'b' and
            // returns true without building a lowercase copy.
            const char16_t* t = reinterpret_cast<const char16_t*>(text.constData());
            const char16_t* p = reinterpret_cast<const char16_t*>(lowercasePrefix.constData());
            for (qsizetype i = 0; i < n; ++i) {
                if (asciiLower(t[i]) != p[i]) {
                    return false;
                }
            }
            return true;
        }
    }
    return text.toLower().startsWith(lowercasePrefix);
}

QStringList SuggestionFilter::matching(const TextList& suggestions, const QString& typed) {
    QStringList matches;
    // Empty input matches nothing rather than every entry.
    if (typed.isEmpty()) {
        return matches;
    }
    const QString prefix = typed.toLower();
    for (const QString& entry : suggestions) {
        if (startsWithLowercased(entry, prefix)) {
            matches.append(entry);
        }
    }
    return matches;
}

void SuggestionFilter::filter(Scheduler& scheduler, const TextList& suggestions,
                              const QString& typed, Deliver deliver) {
    auto stillNewest = latest_.begin();
    // Empty input is answered at once on the calling thread, with no background work.
    if (typed.isEmpty()) {
        deliver({});
        return;
    }
    // The lambdas carry their own copies of suggestions and typed, so the caller's values may
    // change while the match runs.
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
