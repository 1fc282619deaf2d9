/*
 * Sends queued PUT requests one at a time over one connection to server_ from source_. put appends
 * to queue_ and calls sendHead if nothing is in flight; sendHead connects when needed and writes
 * the front request, onAnswerHeader reads the answer, and finishHead either completes the front
 * write or hands it to retryLater, which closes the connection and schedules sendHead again. The
 * front write stays queued until answered, and sending_ stays true through retry waits, so put
 * never starts a second request.
 */
#include "NodeWriter.h"

#include "backend/BackendRetry.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/write.hpp>

#include <netinet/in.h>

namespace kestrova::bench {

namespace net = boost::asio;
using tcp = net::ip::tcp;

NodeWriter::NodeWriter(net::io_context& io, tcp::endpoint server, net::ip::address source,
                       std::string token, std::mt19937_64& random)
    : socket_(io)
    , retry_(io)
    , server_(std::move(server))
    , source_(std::move(source))
    , token_(std::move(token))
    , random_(random) {}

void NodeWriter::put(const std::string& path, std::string body, Done done) {
    std::string request = "PUT /db/" + path +
                          ".json HTTP/1.1\r\nHost: bench\r\nAuthorization: Bearer " + token_ +
                          "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    queue_.push_back({std::move(request), std::move(done)});
    if (!sending_) {
        sendHead();
    }
}

void NodeWriter::sendHead() {
    if (queue_.empty()) {
        sending_ = false;
        return;
    }
    sending_ = true;
    auto send = [self = shared_from_this()] {
        net::async_write(self->socket_, net::buffer(self->queue_.front().request),
                         [self](boost::system::error_code ec, std::size_t) {
                             if (ec) {
                                 self->retryLater();
                                 return;
                             }
                             net::async_read_until(
                                 self->socket_, self->answer_, "\r\n\r\n",
                                 [self](boost::system::error_code rec, std::size_t) {
                                     self->onAnswerHeader(rec);
                                 });
                         });
    };
    if (socket_.is_open()) {
        send();
        return;
    }
    boost::system::error_code ec;
    socket_.open(tcp::v4(), ec);
    const int yes = 1;
    ::setsockopt(socket_.native_handle(), IPPROTO_IP, IP_BIND_ADDRESS_NO_PORT, &yes, sizeof yes);
    socket_.bind({source_, 0}, ec);
    if (ec) {
        retryLater();
        return;
    }
    socket_.async_connect(server_,
                          [self = shared_from_this(), send](boost::system::error_code cec) {
                              if (cec) {
                                  self->retryLater();
                                  return;
                              }
                              self->socket_.set_option(tcp::no_delay(true));
                              send();
                          });
}

void NodeWriter::onAnswerHeader(const boost::system::error_code& ec) {
    if (ec) {
        retryLater();
        return;
    }
    const std::string head(net::buffers_begin(answer_.data()), net::buffers_end(answer_.data()));
    const std::size_t headerEnd = head.find("\r\n\r\n") + 4;
    const int status = head.size() > 12 ? std::atoi(head.c_str() + 9) : 0;
    std::size_t length = 0;
    if (const auto at = head.find("Content-Length: "); at != std::string::npos && at < headerEnd) {
        length = std::stoul(head.substr(at + 16));
    }
    // read_until may have read past the header: a 100-byte header, Content-Length 20 and 110
    // buffered bytes give have 10, so 10 more bytes are read.
    const std::size_t have = answer_.size() - headerEnd;
    auto complete = [self = shared_from_this(), status, headerEnd, length] {
        // Drops exactly this answer so the next one on the kept-alive connection starts at the
        // front of answer_.
        self->answer_.consume(headerEnd + length);
        self->finishHead(status);
    };
    if (have >= length) {
        complete();
        return;
    }
    net::async_read(
        socket_, answer_, net::transfer_exactly(length - have),
        [self = shared_from_this(), complete](boost::system::error_code rec, std::size_t) {
            if (rec) {
                self->retryLater();
                return;
            }
            complete();
        });
}

void NodeWriter::finishHead(int status) {
    // The write stays at the front of queue_ and is sent again; any other status completes it.
    if (status == 429 || status >= 500) {
        retryLater();
        return;
    }
    failures_ = 0;
    // The callback runs while sending_ is still true, so a put from it only queues behind the
    // writes already waiting.
    Write done = std::move(queue_.front());
    queue_.pop_front();
    done.done(status);
    sendHead();
}

void NodeWriter::retryLater() {
    boost::system::error_code ec;
    socket_.close(ec);
    answer_.consume(answer_.size());
    // failures_ counts failures since the last completed write and feeds BackendRetry::delayFor;
    // retries_ counts every retry.
    ++failures_;
    ++retries_;
    retry_.expires_after(BackendRetry::delayFor(failures_, random_()));
    retry_.async_wait([self = shared_from_this()](boost::system::error_code wec) {
        // On a timer error nothing is sent and the write stays queued.
        if (!wec) {
            self->sendHead();
        }
    });
}

} // namespace kestrova::bench
