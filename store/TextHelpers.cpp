#include "store/TextHelpers.h"

QString trimTrailingBlanks(const QString& text) {
    qsizetype end = text.size();
    while (end > 0) {
        const QChar last = text.at(end - 1);
        if (last == u' ') {
            --end;
        } else if (last == u'\n' && !(end >= 2 && text.at(end - 2) == u'\r')) {
            --end;
        } else {
            break;
        }
    }
    return end == text.size() ? text : text.left(end);
}
