#pragma once

#include <memory>
#include <string>

namespace kestrova::server {

using EventChunk = std::shared_ptr<const std::string>;

// The receiving end of one event stream. Calls may come from any thread; an implementation
// hands them over to its own connection's strand and keeps their order.
class EventSink {
public:
    virtual ~EventSink() = default;
    virtual void sendEvent(EventChunk chunk) = 0;
    // Sends "cancel" (the rules no longer allow the read) or "auth_revoked", then closes.
    virtual void endStream(bool authRevoked) = 0;
    // Closes without an event (server shutdown).
    virtual void close() = 0;
};

} // namespace kestrova::server
