/*
 * Feeds one server-sent event stream over a socket taken over from an HTTP session. sendEvent,
 * endStream and close may be called from any thread; each posts onto the stream's executor, so the
 * queue and the flags are only touched there. enqueue appends an event and closes the connection
 * once the backlog behind the front event passes its limit. writeNext sends the response header
 * once, then up to 64 events or 256 KB per write, as one HTTP chunk for HTTP/1.1 clients. A
 * keep-alive timer, a token-expiry timer and a wait-for-readable loop run beside the writes, and
 * closeNow tears everything down once.
 */
#include "http/EventStream.h"

#include "rules/Principal.h"
#include "tree/TreeService.h"

#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>

#include <array>

namespace kestrova::server {

namespace net = boost::asio;

namespace {

// Bounds how many buffers one write gathers: the events, plus the header and the chunk trailer.
constexpr std::size_t maxChunksPerWrite = 64;
// One write carries at most this much, so the write deadline measures progress, not the size of
// an event: a 16 MB first put reaches a slow phone in pieces, each in time.
constexpr std::size_t maxWriteBytes = 256 * 1024;

EventChunk staticChunk(const char* text) {
    return std::make_shared<const std::string>(text);
}

const EventChunk& keepAliveChunk() {
    static const EventChunk chunk = staticChunk("event: keep-alive\ndata: null\n\n");
    return chunk;
}

// Chunk sizes in chunked framing are hexadecimal, built lowest digit first: 300 gives "12c". The
// do-while makes 0 give "0".
std::string hexSize(std::size_t n) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    do {
        out.insert(out.begin(), digits[n % 16]);
        n /= 16;
    } while (n != 0);
    return out;
}

} // namespace

EventStream::EventStream(boost::beast::tcp_stream stream, ConnectionSlot slot,
                         SlotCounter::Slot streamSlot, TreeService& tree,
                         const HttpSettings& settings)
    : stream_(std::move(stream))
    , slot_(std::move(slot))
    , streamSlot_(std::move(streamSlot))
    , tree_(tree)
    , settings_(settings)
    , keepAlive_(stream_.get_executor())
    , tokenExpiry_(stream_.get_executor()) {}

EventStream::~EventStream() = default;

void EventStream::start(const Principal& who, const Path& path, unsigned httpVersion,
                        std::optional<std::chrono::system_clock::time_point> tokenExpires) {
    path_ = path;
    watchId_ = tree_.openStream(who, path, shared_from_this());
    // HTTP/1.0 clients cannot read chunked framing, so their body is raw and ends when the
    // connection closes (see finish).
    chunked_ = httpVersion >= 11;
    if (tokenExpires) {
        // A token that has already expired gives a negative duration; the timer then fires at once
        // and the stream ends with auth_revoked.
        const auto left = *tokenExpires - std::chrono::system_clock::now();
        tokenExpiry_.expires_after(std::chrono::duration_cast<std::chrono::milliseconds>(left));
        tokenExpiry_.async_wait([self = shared_from_this()](boost::system::error_code ec) {
            if (!ec) {
                // The tree is told first so no further events are sent; endStream then queues
                // auth_revoked as the last event.
                self->tree_.closeStream(self->watchId_, self->path_);
                self->endStream(true);
            }
        });
    }
    armKeepAlive();
    boost::system::error_code ec;
    // Non-blocking, so a read after a spurious readiness returns would_block instead of stalling
    // the executor.
    stream_.socket().non_blocking(true, ec); // for the reads of readUntilClosed
    readUntilClosed();
    // Sends the response header at once, even with an empty queue, because headerSent_ is still
    // false.
    writeNext();
}

void EventStream::sendEvent(EventChunk chunk) {
    net::post(stream_.get_executor(),
              [self = shared_from_this(), chunk = std::move(chunk)]() mutable {
                  self->enqueue(std::move(chunk));
              });
}

void EventStream::endStream(bool authRevoked) {
    net::post(stream_.get_executor(), [self = shared_from_this(), authRevoked] {
        // Only the first end request counts, and none after closing, so the closing event is
        // queued once.
        if (self->closed_ || self->endAfterDrain_) {
            return;
        }
        static const EventChunk revoked = staticChunk("event: auth_revoked\ndata: null\n\n");
        static const EventChunk cancel = staticChunk("event: cancel\ndata: null\n\n");
        // Queued before endAfterDrain_ is set, because enqueue refuses chunks once it is.
        self->enqueue(authRevoked ? revoked : cancel);
        self->endAfterDrain_ = true;
        self->writeNext();
    });
}

void EventStream::close() {
    net::post(stream_.get_executor(), [self = shared_from_this()] { self->closeNow(); });
}

void EventStream::enqueue(EventChunk chunk) {
    if (closed_ || endAfterDrain_) {
        return;
    }
    // The front event is not counted: into an empty queue a 16 MB first put adds 0 to the backlog.
    // Only what waits behind it counts toward the limit.
    if (!queue_.empty()) {
        backlogBytes_ += chunk->size();
    }
    queue_.push_back(std::move(chunk));
    if (backlogBytes_ > settings_.maxStreamBacklogBytes) {
        // A client this far behind is dropped without a closing event.
        closeNow();
        return;
    }
    writeNext();
}

void EventStream::writeNext() {
    if (writing_ || closed_) {
        return;
    }
    // With the header out and nothing queued, a stream marked to end writes its terminating chunk
    // now.
    if (queue_.empty() && headerSent_) {
        if (endAfterDrain_) {
            finish();
        }
        return;
    }
    // Only the response header needs more than a chunk-size line: once it is out, the string
    // gives its memory back (a server holds many thousands of streams).
    head_.clear();
    head_.shrink_to_fit();
    if (!headerSent_) {
        head_ = "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nCache-Control: no-cache\r\n"
                "X-Content-Type-Options: nosniff\r\n";
        head_ += chunked_ ? "Transfer-Encoding: chunked\r\nConnection: keep-alive\r\n\r\n"
                          : "Connection: close\r\n\r\n";
        headerSent_ = true;
    }
    // The next piece: whole events, and at the end part of one, up to maxWriteBytes.
    inFlight_.clear();
    std::vector<net::const_buffer> pieces;
    std::size_t total = 0;
    inFlightFinished_ = 0;
    // If only the header goes out (empty queue), the front offset is left as it was.
    inFlightEndOffset_ = frontOffset_;
    for (std::size_t i = 0; i < queue_.size() && i < maxChunksPerWrite && total < maxWriteBytes;
         ++i) {
        const std::string& event = *queue_[i];
        const std::size_t start = i == 0 ? frontOffset_ : 0;
        // Example: a 300 KB front event at offset 0 gives 262144 bytes; the loop breaks and the
        // next write resumes at that offset.
        const std::size_t length = std::min(event.size() - start, maxWriteBytes - total);
        pieces.emplace_back(net::buffer(event.data() + start, length));
        inFlight_.push_back(queue_[i]); // kept alive until the write ends, even if closed
        total += length;
        if (start + length < event.size()) {
            inFlightEndOffset_ = start + length;
            break;
        }
        // Counts the events this write completes; advanceQueue pops exactly these.
        ++inFlightFinished_;
        inFlightEndOffset_ = 0;
    }
    // All pieces of this write travel as one HTTP chunk.
    if (chunked_ && total > 0) {
        // The size covers only the event bytes; the response header ahead of it lies outside the
        // chunk.
        head_ += hexSize(total);
        head_ += "\r\n";
    }
    std::vector<net::const_buffer> buffers;
    buffers.reserve(pieces.size() + 2);
    buffers.emplace_back(net::buffer(head_));
    buffers.insert(buffers.end(), pieces.begin(), pieces.end());
    if (chunked_ && total > 0) {
        buffers.emplace_back(net::buffer("\r\n", 2));
    }
    writing_ = true;
    stream_.expires_after(settings_.writeTimeout);
    net::async_write(stream_, buffers,
                     [self = shared_from_this()](boost::system::error_code ec, std::size_t) {
                         self->writing_ = false;
                         self->inFlight_.clear();
                         // If closed_ was set while writing, closeNow has already run, and calling
                         // it again does nothing.
                         if (ec || self->closed_) {
                             self->closeNow();
                             return;
                         }
                         self->advanceQueue();
                         // Streams have no read deadline: only a stuck write ends them.
                         self->stream_.expires_never();
                         self->writeNext();
                     });
}

void EventStream::advanceQueue() {
    for (std::size_t i = 0; i < inFlightFinished_ && !queue_.empty(); ++i) {
        queue_.pop_front();
        if (!queue_.empty()) {
            // Each pop makes the next event the front, so its size leaves the backlog, matching
            // enqueue's rule.
            backlogBytes_ -= queue_.front()->size(); // the next event is being written now
        }
    }
    // After a partial write, the new front event resumes where this write stopped.
    frontOffset_ = inFlightEndOffset_;
}

void EventStream::armKeepAlive() {
    keepAlive_.expires_after(settings_.keepAliveInterval);
    keepAlive_.async_wait([self = shared_from_this()](boost::system::error_code ec) {
        if (ec || self->closed_) {
            return;
        }
        // Goes through enqueue, so it counts toward the backlog and is dropped once the stream is
        // ending.
        self->enqueue(keepAliveChunk());
        self->armKeepAlive();
    });
}

void EventStream::readUntilClosed() {
    // Clients send nothing on a stream; a read that ends means the peer went away. The stream
    // waits for the socket to become readable and reads into the stack, so a hundred thousand
    // idle streams hold no read buffers.
    stream_.socket().async_wait(net::socket_base::wait_read,
                                [self = shared_from_this()](boost::system::error_code ec) {
                                    if (ec) {
                                        self->closeNow();
                                        return;
                                    }
                                    std::array<char, 512> ignored;
                                    boost::system::error_code readEc;
                                    self->stream_.socket().read_some(net::buffer(ignored), readEc);
                                    // would_block means the readiness was spurious. Any other
                                    // error, including end of file, means the peer left. Bytes
                                    // read are discarded.
                                    if (readEc && readEc != net::error::would_block) {
                                        self->closeNow();
                                        return;
                                    }
                                    self->readUntilClosed();
                                });
}

void EventStream::finish() {
    // Without chunked framing, closing the connection is what ends the body.
    if (!chunked_) {
        closeNow();
        return;
    }
    static const std::string last = "0\r\n\r\n";
    writing_ = true;
    stream_.expires_after(settings_.writeTimeout);
    net::async_write(stream_, net::buffer(last),
                     [self = shared_from_this()](boost::system::error_code, std::size_t) {
                         self->writing_ = false;
                         self->closeNow();
                     });
}

void EventStream::closeNow() {
    if (closed_) {
        return;
    }
    closed_ = true;
    tree_.closeStream(watchId_, path_);
    keepAlive_.cancel();
    tokenExpiry_.cancel();
    queue_.clear();
    backlogBytes_ = 0;
    boost::system::error_code ec;
    // Shutting down both directions before closing lets the peer see the end of the stream.
    stream_.socket().shutdown(net::ip::tcp::socket::shutdown_both, ec);
    stream_.close();
}

} // namespace kestrova::server
