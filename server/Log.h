#pragma once

#include <string_view>

namespace kestrova::server {

// The server's log on stderr. Callers never pass a token, password or e-mail address.
enum class LogLevel { Debug = 0, Info = 1, Warning = 2, Error = 3 };

void setLogLevel(LogLevel level);
bool logEnabled(LogLevel level);
void logLine(LogLevel level, std::string_view text);

} // namespace kestrova::server
