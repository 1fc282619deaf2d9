#pragma once

#include <QString>

#include <array>
#include <cstdint>

// Keys made on the client: 8 characters of the time in milliseconds, then 12 random characters,
// from an alphabet that sorts in byte order. Keys made within one millisecond increase their
// random part by one, so every key sorts after the ones made before it.
class PushKeys {
public:
    QString next(std::int64_t millisecondsSince1970);

private:
    std::int64_t lastTime_ = -1;
    std::array<int, 12> lastRandom_{};
};
