#pragma once

#include "Accounts.h"
#include "StreamClient.h"

#include <boost/asio/io_context.hpp>

#include <atomic>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace kestrova::bench {

// Where the streams of a cluster run are: N streams on N nodes ("s<i>" of account i / S), then
// F watchers of one node ("fan" of account 0). Stream i (in that numbering) is held by
// instance i mod I. Its connection comes from source address i / A, and each address belongs to
// one holder process of the load generator, in turns: the per-address limits hold, and each
// holder has streams on every instance.
struct StreamLayout {
    int streams = 0;
    int fanout = 0;
    int streamsPerUser = 1000;
    int instances = 1;
    int holders = 1;
    int perAddress = 200;

    int total() const { return streams + fanout; }
    int instanceOf(int stream) const { return stream % instances; }
    int holderOf(int stream) const { return stream / perAddress % holders; }
    // The account and node stream `i` watches.
    int accountOf(int stream) const { return stream < streams ? stream / streamsPerUser : 0; }
    std::string nodeOf(int stream) const {
        return stream < streams ? "s" + std::to_string(stream) : "fan";
    }
    int accounts() const { return (streams + streamsPerUser - 1) / streamsPerUser; }
    // The first source address the load generator's writers may use.
    int firstFreeAddress() const { return total() / perAddress + 1; }
};

// One process of the load generator's share of the streams. It opens them, then reports on its
// standard output, one line each:
//   b STREAM NS SEQ       a connection's first put (the node's state), received at NS
//   d STREAM T NS SEQ     a later event carrying a write's time T, received at NS
//   r STREAM STATUS       an attempt refused (0: no connection) — the stream tries again
//   e STREAM              an open stream ended — it tries again
//   open COUNT            once every stream of this holder had its first put
// Lines are flushed once per batch of events, timestamps are taken as each event is read.
class StreamHolder : private StreamObserver {
public:
    StreamHolder(boost::asio::io_context& io, const StreamLayout& layout, int holder,
                 const std::vector<Account>& accounts,
                 const std::vector<boost::asio::ip::tcp::endpoint>& instances);

    // Opens every stream, at most `inFlight` waiting for their first put at a time, and reports
    // "open" when all have it; call from another thread than the io_context's.
    void openAll(int inFlight);

private:
    void attempted(int, std::chrono::steady_clock::duration) override {}
    void connected(int) override {}
    void refused(int stream, int status) override;
    void received(int stream, const EventStreamReader::Event& event, bool first) override;
    void ended(int stream) override;
    void emit(const std::string& line);

    boost::asio::io_context& io_;
    std::vector<std::shared_ptr<StreamClient>> clients_;
    std::mt19937_64 random_{20261214};
    bool reconnect_ = true;
    std::string pending_; // lines not yet written
    std::atomic<int> firstPuts_{0};
};

} // namespace kestrova::bench
