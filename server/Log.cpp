/*
 * Filters lines by a process-wide minimum level held in an atomic, and writes each line that
 * passes to stderr under one mutex so lines from concurrent threads do not interleave.
 */
#include "Log.h"

#include <atomic>
#include <cstdio>
#include <mutex>

namespace kestrova::server {

namespace {
std::atomic<int> currentLevel{static_cast<int>(LogLevel::Info)};
std::mutex outputMutex;
} // namespace

void setLogLevel(LogLevel level) {
    currentLevel = static_cast<int>(level);
}

bool logEnabled(LogLevel level) {
    return static_cast<int>(level) >= currentLevel.load();
}

void logLine(LogLevel level, std::string_view text) {
    if (!logEnabled(level)) {
        return;
    }
    // Indexed by the enum's value, so this order must match LogLevel's Debug-to-Error numbering.
    static constexpr const char* names[] = {"debug", "info", "warning", "error"};
    std::lock_guard lock(outputMutex);
    std::fprintf(stderr, "[%s] %.*s\n", names[static_cast<int>(level)],
                 static_cast<int>(text.size()), text.data());
}

} // namespace kestrova::server
