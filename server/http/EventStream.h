#pragma once

#include "http/ChunkQueue.h"
#include "http/ConnectionSlot.h"
#include "http/HttpSettings.h"
#include "tree/EventSink.h"
#include "tree/Path.h"

#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/tcp_stream.hpp>

#include <chrono>
#include <optional>

namespace kestrova::server {

class TreeService;
struct Principal;

// One event stream: the answer to GET with "Accept: text/event-stream", kept open and fed with
// chunks. Everything runs on the connection's strand; at most one write is in flight.
class EventStream : public EventSink, public std::enable_shared_from_this<EventStream> {
public:
    EventStream(boost::beast::tcp_stream stream, ConnectionSlot slot, SlotCounter::Slot streamSlot,
                TreeService& tree, const HttpSettings& settings);
    ~EventStream() override;

    // Registers with the tree (which queues the first put) and sends the response header.
    // Throws ServiceError when the rules deny the read; nothing was written then.
    void start(const Principal& who, const Path& path, unsigned httpVersion,
               std::optional<std::chrono::system_clock::time_point> tokenExpires);

    void sendEvent(EventChunk chunk) override;
    void endStream(bool authRevoked) override;
    void close() override;

private:
    void enqueue(EventChunk chunk);
    void writeNext();
    void advanceQueue();
    void armKeepAlive();
    void readUntilClosed();
    void closeNow();
    void finish();

    boost::beast::tcp_stream stream_;
    ConnectionSlot slot_;
    SlotCounter::Slot streamSlot_;
    TreeService& tree_;
    const HttpSettings& settings_;
    boost::asio::steady_timer keepAlive_;
    boost::asio::steady_timer tokenExpiry_;
    // Events not yet fully written. The first is the one being written, from frontOffset_ on;
    // the backlog counts the others. So an event of any size (a large first put) is sent, in
    // pieces, while a client that does not keep up with what comes after it is closed.
    ChunkQueue queue_;
    std::size_t frontOffset_ = 0;
    std::size_t backlogBytes_ = 0;
    // What the write in flight holds and how far it takes the queue.
    std::vector<EventChunk> inFlight_;
    std::size_t inFlightFinished_ = 0;
    std::size_t inFlightEndOffset_ = 0;
    bool headerSent_ = false;
    bool chunked_ = true;
    std::string head_;
    bool writing_ = false;
    bool endAfterDrain_ = false;
    bool closed_ = false;
    std::uint64_t watchId_ = 0;
    Path path_;
};

} // namespace kestrova::server
