/*
 * Makes keys that sort in the order they were made. The time becomes eight base-64 digits. The
 * twelve-digit random part is kept between calls: a new millisecond draws it afresh, and the same
 * millisecond adds one to it like a counter.
 */
#include "backend/PushKeys.h"

#include <QRandomGenerator>

namespace {
constexpr char alphabet[] = "-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ_abcdefghijklmnopqrstuvwxyz";
constexpr int alphabetSize = 64;
} // namespace

QString PushKeys::next(std::int64_t millisecondsSince1970) {
    // A clock that steps back keeps the last time, so order is never broken.
    const std::int64_t time = std::max(millisecondsSince1970, lastTime_);
    if (time == lastTime_) {
        // Adds one from the last digit: trailing digits at 63 wrap to 0 and the carry moves left.
        int i = int(lastRandom_.size()) - 1;
        while (i >= 0 && lastRandom_[i] == alphabetSize - 1) {
            lastRandom_[i] = 0;
            --i;
        }
        if (i >= 0) {
            ++lastRandom_[i];
        }
    } else {
        for (int& digit : lastRandom_) {
            digit = int(QRandomGenerator::global()->bounded(alphabetSize));
        }
    }
    lastTime_ = time;

    QString key(20, u'-');
    std::int64_t rest = time;
    for (int i = 7; i >= 0; --i) {
        key[i] = QLatin1Char(alphabet[rest % alphabetSize]);
        rest /= alphabetSize;
    }
    for (int i = 0; i < 12; ++i) {
        key[8 + i] = QLatin1Char(alphabet[lastRandom_[i]]);
    }
    return key;
}
