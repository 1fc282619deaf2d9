/*
 * Builds a StreamClient for each stream the layout gives this holder and turns the observer
 * callbacks into text lines on standard output. openAll runs on a caller thread and only posts
 * opens to the io_context, pacing them by firstPuts_, the atomic counter the io thread updates.
 * The other members are used on the io thread after construction; emit collects lines in pending_
 * and writes each batch from one posted handler.
 */
#include "StreamHolder.h"

#include "BlockingHttp.h"
#include "Timing.h"

#include <boost/asio/post.hpp>

#include <unistd.h>

namespace kestrova::bench {

namespace net = boost::asio;

StreamHolder::StreamHolder(net::io_context& io, const StreamLayout& layout, int holder,
                           const std::vector<Account>& accounts,
                           const std::vector<net::ip::tcp::endpoint>& instances)
    : io_(io) {
    StreamObserver& observer = *this;
    // Streams keep their global index, so output lines use the layout's numbering; with perAddress
    // 200 and 3 holders, stream 450 belongs to holder 450 / 200 % 3 = 2 and uses source address 2.
    for (int s = 0; s < layout.total(); ++s) {
        if (layout.holderOf(s) != holder) {
            continue;
        }
        const auto& account = accounts.at(static_cast<std::size_t>(layout.accountOf(s)));
        clients_.push_back(std::make_shared<StreamClient>(
            io, s, instances.at(static_cast<std::size_t>(layout.instanceOf(s))),
            sourceAddress(s / layout.perAddress), streamRequest(account, layout.nodeOf(s)),
            observer, random_, reconnect_));
    }
}

void StreamHolder::openAll(int inFlight) {
    const int count = static_cast<int>(clients_.size());
    for (int i = 0; i < count; ++i) {
        // With inFlight 500, open number 700 waits until more than 200 first puts have arrived.
        waitUntil([&] { return i - firstPuts_ < inFlight; }, std::chrono::hours(1));
        net::post(io_, [client = clients_[static_cast<std::size_t>(i)]] { client->open(); });
    }
    waitUntil([&] { return firstPuts_ >= count; }, std::chrono::hours(1));
    // Posted, because emit touches pending_, which only the io thread uses.
    net::post(io_, [this, count] { emit("open " + std::to_string(count)); });
}

void StreamHolder::refused(int stream, int status) {
    emit("r " + std::to_string(stream) + " " + std::to_string(status));
}

void StreamHolder::ended(int stream) {
    emit("e " + std::to_string(stream));
}

void StreamHolder::received(int stream, const EventStreamReader::Event& event, bool first) {
    if (event.name != "put" && event.name != "patch") {
        return;
    }
    const auto now = nowNs();
    if (first) {
        ++firstPuts_;
        emit("b " + std::to_string(stream) + " " + std::to_string(now) + " " +
             std::to_string(event.seq));
    } else if (event.t > 0) {
        emit("d " + std::to_string(stream) + " " + std::to_string(event.t) + " " +
             std::to_string(now) + " " + std::to_string(event.seq));
    }
}

// On the io thread. The first line of a batch schedules the write of all lines the handlers
// running before it add.
void StreamHolder::emit(const std::string& line) {
    const bool first = pending_.empty();
    pending_ += line;
    pending_ += '\n';
    if (!first) {
        return;
    }
    net::post(io_, [this] {
        std::size_t done = 0;
        while (done < pending_.size()) {
            const auto n = ::write(STDOUT_FILENO, pending_.data() + done, pending_.size() - done);
            if (n <= 0) {
                std::_Exit(0); // the load generator is gone
            }
            done += static_cast<std::size_t>(n);
        }
        pending_.clear();
    });
}

} // namespace kestrova::bench
