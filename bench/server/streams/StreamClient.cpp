/*
 * Drives one event stream as a chain of asynchronous handlers on the io_context. open binds and
 * connects, onConnected sends the request, then waitForData and onReadable alternate, feeding
 * reader_ and passing events to the observer. Every error goes to fail, which reports it and,
 * while reconnect_ is true, arms retry_ to call open again. Each handler captures
 * shared_from_this, so the client outlives its pending operations.
 */
#include "StreamClient.h"

#include "backend/BackendRetry.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/write.hpp>

#include <array>
#include <netinet/in.h>

namespace kestrova::bench {

namespace net = boost::asio;
using tcp = net::ip::tcp;

namespace {

// Streams take turns on one thread, so one read buffer serves them all: a hundred thousand idle
// streams cost no buffers of their own.
std::array<char, 64 * 1024> sharedReadBuffer;

} // namespace

StreamClient::StreamClient(net::io_context& io, int index, tcp::endpoint server,
                           net::ip::address source, std::shared_ptr<const std::string> request,
                           StreamObserver& observer, std::mt19937_64& random, const bool& reconnect)
    : socket_(io)
    , retry_(io)
    , server_(std::move(server))
    , source_(std::move(source))
    , request_(std::move(request))
    , observer_(observer)
    , random_(random)
    , reconnect_(reconnect)
    , index_(index) {}

void StreamClient::open() {
    boost::system::error_code ec;
    // Drops the previous connection, if any, and resets the parser so a retry starts from a fresh
    // response.
    socket_.close(ec);
    reader_ = EventStreamReader();
    open_ = false;
    socket_.open(tcp::v4(), ec);
    if (!ec) {
        // The port is picked at connect, per destination: each source address has the whole
        // ephemeral range for itself.
        const int yes = 1;
        ::setsockopt(socket_.native_handle(), IPPROTO_IP, IP_BIND_ADDRESS_NO_PORT, &yes,
                     sizeof yes);
        socket_.bind({source_, 0}, ec);
    }
    const auto now = std::chrono::steady_clock::now();
    // due_ is still zero until a retry has been scheduled, so the first attempt reports zero
    // lateness and later ones report how long after the retry's due time they began.
    observer_.attempted(index_, due_.time_since_epoch().count() == 0 ? now - now : now - due_);
    // A failed open or bind counts as a failed attempt and is retried like a refused connection.
    if (ec) {
        fail(0);
        return;
    }
    socket_.async_connect(server_, [self = shared_from_this()](boost::system::error_code cec) {
        self->onConnected(cec);
    });
}

void StreamClient::onConnected(const boost::system::error_code& ec) {
    if (ec) {
        fail(0);
        return;
    }
    observer_.connected(index_);
    net::async_write(socket_, net::buffer(*request_),
                     [self = shared_from_this()](boost::system::error_code wec, std::size_t) {
                         if (wec) {
                             self->fail(0);
                             return;
                         }
                         self->socket_.non_blocking(true);
                         self->waitForData();
                     });
}

void StreamClient::waitForData() {
    socket_.async_wait(tcp::socket::wait_read,
                       [self = shared_from_this()](boost::system::error_code ec) {
                           if (ec) {
                               // Once the stream has had its first put, an error means it ended;
                               // before that it is a failed attempt.
                               self->fail(self->open_ ? -1 : 0);
                               return;
                           }
                           self->onReadable();
                       });
}

void StreamClient::onReadable() {
    std::vector<EventStreamReader::Event> events;
    while (true) {
        boost::system::error_code ec;
        // The socket is non-blocking here, so this drains it without stalling the shared thread;
        // events from every read of this call collect in events.
        const std::size_t n = socket_.read_some(net::buffer(sharedReadBuffer), ec);
        if (ec == net::error::would_block) {
            break;
        }
        if (ec) {
            fail(open_ ? -1 : 0);
            return;
        }
        if (!reader_.feed(std::string_view(sharedReadBuffer.data(), n), events)) {
            fail(0);
            return;
        }
        // Any status the reader reports other than 0 and 200 refuses the stream with that status.
        if (reader_.status() != 0 && reader_.status() != 200) {
            fail(reader_.status());
            return;
        }
        // A read shorter than the buffer is taken as drained; later data wakes the next wait.
        if (n < sharedReadBuffer.size()) {
            break;
        }
    }
    for (const auto& event : events) {
        // Only a connection's first put marks it open and resets failures_, so the next end starts
        // the retry count at 1.
        const bool first = event.name == "put" && !open_;
        if (first) {
            open_ = true;
            failures_ = 0;
        }
        observer_.received(index_, event, first);
    }
    if (reader_.ended()) {
        fail(-1);
        return;
    }
    waitForData();
}

// status: 0 for a failed attempt, -1 for a stream that ended, else the HTTP status refused with.
void StreamClient::fail(int status) {
    boost::system::error_code ec;
    socket_.close(ec);
    if (status == -1) {
        observer_.ended(index_);
    } else {
        observer_.refused(index_, status);
    }
    open_ = false;
    ++failures_;
    // reconnect_ is a reference read at each failure, so its owner can stop all retries by
    // clearing it.
    if (!reconnect_) {
        return;
    }
    const auto delay = BackendRetry::delayFor(failures_, random_());
    due_ = std::chrono::steady_clock::now() + delay;
    retry_.expires_at(due_);
    retry_.async_wait([self = shared_from_this()](boost::system::error_code ec2) {
        if (!ec2) {
            self->open();
        }
    });
}

} // namespace kestrova::bench
