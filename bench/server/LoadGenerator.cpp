// Load generator for kestrova-server and for Redis pub/sub as the floor of fan-out latency.
//
//   kestrova-bench-load --target kestrova|redis --port P --scenario streams|fanout|writes
//                       [--streams N] [--writes M] [--clients C] [--seconds S] [--server-pid PID]
//
// --port may name several instances of one cluster (P1,P2,…): the writers of `writes` take them
// in turn; the other scenarios use the first.
//
// streams: N watchers on N different nodes; M writes, each to one watched node, one at a time;
//          reports the write-to-event latency and the server's memory with all streams open.
// fanout:  N watchers on one node; M writes; reports per-delivery latency and the time until
//          every watcher has the write.
// writes:  C clients writing as fast as they are acknowledged for S seconds (kestrova only).
// Prints one JSON object on stdout. Writer and watchers share CLOCK_MONOTONIC.
#include <utility> // before Asio: its coroutine header needs std::exchange

#include "streams/ServerProcess.h"

#include <boost/asio.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace net = boost::asio;
using tcp = net::ip::tcp;
using Json = nlohmann::json;
using Clock = std::chrono::steady_clock;

namespace {

// The writer and the watchers run in one process, so a "t" stamp taken here and subtracted in
// Deliveries::record measures latency on a single monotonic clock.
std::int64_t nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
        .count();
}

// These defaults apply when a flag is absent. port always equals ports.front(), and every
// connection uses it except those of the write scenario's clients.
struct Options {
    std::string target = "kestrova";
    std::string scenario = "streams";
    std::string host = "127.0.0.1";
    unsigned short port = 8790;
    std::vector<unsigned short> ports{8790};
    int streams = 10000;
    int writes = 1000;
    int clients = 50;
    int seconds = 10;
    int serverPid = 0;
};

// Percentile of a sorted sample, in milliseconds.
double percentileMs(std::vector<std::int64_t>& ns, double p) {
    // Sorts the caller's vector in place, then takes the nearest rank round(p·(n−1)). With 1000
    // samples, p = 0.99 gives index 989 and p = 1.0 gives 999, the maximum. An empty sample gives
    // −1.
    if (ns.empty()) {
        return -1;
    }
    std::sort(ns.begin(), ns.end());
    const auto index = static_cast<std::size_t>(p * static_cast<double>(ns.size() - 1) + 0.5);
    return static_cast<double>(ns[index]) / 1e6;
}

// A blocking connection for the writer and for setup requests.
class BlockingClient {
public:
    BlockingClient(net::io_context& io, const Options& o) : BlockingClient(io, o, o.port) {}
    // Connects synchronously. no_delay stops the small requests from being held back by Nagle's
    // algorithm.
    BlockingClient(net::io_context& io, const Options& o, unsigned short port) : socket_(io) {
        socket_.connect({net::ip::make_address(o.host), port});
        socket_.set_option(tcp::no_delay(true));
    }
    // One HTTP request on the kept-alive connection; returns status and body.
    std::pair<int, std::string> http(const std::string& method, const std::string& target,
                                     const std::string& body, const std::string& token = "") {
        // The request is built by hand. HTTP/1.1 keeps the connection open by default, and
        // Content-Length is sent even when the body is empty.
        std::string request = method + " " + target + " HTTP/1.1\r\nHost: bench\r\n";
        if (!token.empty()) {
            request += "Authorization: Bearer " + token + "\r\n";
        }
        request += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
        net::write(socket_, net::buffer(request));
        // read_until may pull bytes past the head into buffer_. They stay there and count toward
        // the body below.
        const std::size_t headEnd = net::read_until(socket_, buffer_, "\r\n\r\n");
        std::string head(net::buffers_begin(buffer_.data()),
                         net::buffers_begin(buffer_.data()) + static_cast<long>(headEnd));
        buffer_.consume(headEnd);
        // The status digits sit at a fixed offset: in "HTTP/1.1 200 OK" they are characters 9 to
        // 11.
        const int status = std::stoi(head.substr(9, 3));
        std::size_t length = 0;
        // The header is matched by exact spelling and case. Without it the length stays 0 and the
        // body is treated as empty.
        const auto cl = head.find("Content-Length: ");
        if (cl != std::string::npos) {
            length = std::stoul(head.substr(cl + 16));
        }
        // Only the part of the body not already buffered is read.
        if (buffer_.size() < length) {
            net::read(socket_, buffer_, net::transfer_exactly(length - buffer_.size()));
        }
        std::string out(net::buffers_begin(buffer_.data()),
                        net::buffers_begin(buffer_.data()) + static_cast<long>(length));
        // Consuming exactly the body leaves any further bytes in buffer_ for the next call.
        buffer_.consume(length);
        return {status, out};
    }
    // One Redis command; returns the raw reply line.
    std::string redis(const std::vector<std::string>& args) {
        // Encodes the command as a RESP array of bulk strings. For example, {"PUBLISH","fan","x"}
        // becomes "*3\r\n$7\r\nPUBLISH\r\n$3\r\nfan\r\n$1\r\nx\r\n".
        std::string command = "*" + std::to_string(args.size()) + "\r\n";
        for (const auto& a : args) {
            command += "$" + std::to_string(a.size()) + "\r\n" + a + "\r\n";
        }
        net::write(socket_, net::buffer(command));
        // Only the first reply line is read, which holds the whole integer reply that PUBLISH
        // returns.
        const std::size_t end = net::read_until(socket_, buffer_, "\r\n");
        std::string line(net::buffers_begin(buffer_.data()),
                         net::buffers_begin(buffer_.data()) + static_cast<long>(end));
        buffer_.consume(end);
        return line;
    }

private:
    tcp::socket socket_;
    net::streambuf buffer_;
};

// Collects the values of "t": in everything a watcher receives: one per delivered write.
class Deliveries {
public:
    void record(int watcher, std::int64_t sentNs) {
        // The latency is taken before locking, so waiting for the mutex does not add to it.
        const std::int64_t latency = nowNs() - sentNs;
        std::lock_guard lock(mutex_);
        latencies_.push_back(latency);
        // Keying by the send stamp groups the deliveries of one write across all watchers, which
        // timeToAll relies on.
        perWrite_[sentNs].push_back(latency);
        lastWatcher_ = watcher;
        ++count_;
        changed_.notify_all();
    }
    // Waits until `expected` deliveries in total, or the timeout.
    bool waitFor(std::size_t expected, std::chrono::milliseconds timeout) {
        std::unique_lock lock(mutex_);
        // The predicate guards against spurious wakeups. The call returns false if the count is
        // still short when the timeout ends.
        return changed_.wait_for(lock, timeout, [&] { return count_ >= expected; });
    }
    std::vector<std::int64_t> latencies() {
        std::lock_guard lock(mutex_);
        return latencies_;
    }
    // Counts only writes that reached at least `watchers` watchers. Their slowest delivery is the
    // time until every watcher had the write; writes that missed anyone are left out.
    std::vector<std::int64_t> timeToAll(std::size_t watchers) {
        std::lock_guard lock(mutex_);
        std::vector<std::int64_t> out;
        for (auto& [sent, list] : perWrite_) {
            if (list.size() >= watchers) {
                out.push_back(*std::max_element(list.begin(), list.end()));
            }
        }
        return out;
    }
    std::size_t count() {
        std::lock_guard lock(mutex_);
        return count_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::int64_t> latencies_;
    std::map<std::int64_t, std::vector<std::int64_t>> perWrite_;
    std::size_t count_ = 0;
    int lastWatcher_ = -1;
};

// One watcher: an event stream (kestrova) or a subscription (redis), read forever.
class Watcher : public std::enable_shared_from_this<Watcher> {
public:
    // Must be owned by a shared_ptr, because start and read call shared_from_this. Each pending
    // handler holds `self`, which keeps the watcher alive for as long as reads continue.
    Watcher(net::io_context& io, int index, Deliveries& deliveries)
        : socket_(io)
        , index_(index)
        , deliveries_(deliveries) {}

    // opened_ reports once: false on a connect or write error, or a read error before any data
    // arrives; true when the first bytes arrive.
    void start(const Options& o, std::string request, std::function<void(bool)> opened) {
        request_ = std::move(request);
        opened_ = std::move(opened);
        socket_.async_connect({net::ip::make_address(o.host), o.port},
                              [self = shared_from_this()](boost::system::error_code ec) {
                                  if (ec) {
                                      self->opened_(false);
                                      return;
                                  }
                                  net::async_write(
                                      self->socket_, net::buffer(self->request_),
                                      [self](boost::system::error_code wec, std::size_t) {
                                          if (wec) {
                                              self->opened_(false);
                                              return;
                                          }
                                          self->read();
                                      });
                              });
    }

private:
    void read() {
        socket_.async_read_some(
            net::buffer(chunk_),
            [self = shared_from_this()](boost::system::error_code ec, std::size_t n) {
                if (ec) {
                    // An error after the open was reported ends the read loop silently.
                    if (!self->reportedOpen_) {
                        self->opened_(false);
                    }
                    return;
                }
                self->pending_.append(self->chunk_.data(), n);
                // The first bytes mark the stream as open. For kestrova these are the stream's
                // first event; for redis they are the subscribe confirmation.
                if (!self->reportedOpen_) {
                    self->reportedOpen_ = true;
                    self->opened_(true);
                }
                self->scan();
                // Only one read is outstanding at a time, so chunk_ can be reused for every read.
                self->read();
            });
    }
    void scan() {
        // The match relies on publish's nlohmann dump writing {"t":123} with no space after the
        // colon.
        static const std::string marker = "\"t\":";
        std::size_t pos = 0;
        while (true) {
            const auto at = pending_.find(marker, pos);
            if (at == std::string::npos) {
                break;
            }
            std::size_t end = at + marker.size();
            while (end < pending_.size() &&
                   std::isdigit(static_cast<unsigned char>(pending_[end]))) {
                ++end;
            }
            // If the digits run to the end of the buffer, the number may be cut off. pos stays on
            // the marker so it is scanned again once more bytes arrive.
            if (end == pending_.size()) {
                pos = at;
                break; // the number may continue in the next read
            }
            deliveries_.record(
                index_, std::stoll(pending_.substr(at + marker.size(), end - at - marker.size())));
            pos = end;
        }
        // Erases everything before pos. If more than 64 bytes remain after pos, it erases all but
        // the last 64, so a marker split across reads survives. Because at least pos is always
        // erased, a recorded stamp is never seen twice. For example, size 1000 and pos 500 erases
        // 936 and keeps 64.
        pending_.erase(0, pending_.size() > 64 ? std::max(pos, pending_.size() - 64) : pos);
    }

    tcp::socket socket_;
    int index_;
    Deliveries& deliveries_;
    std::string request_;
    std::function<void(bool)> opened_;
    bool reportedOpen_ = false;
    std::array<char, 8192> chunk_{};
    std::string pending_;
};

struct KestrovaUser {
    std::string uid;
    std::string token;
};

KestrovaUser signUp(net::io_context& io, const Options& o) {
    BlockingClient client(io, o);
    // Builds the e-mail from the nanosecond clock, so repeated runs against one server sign up
    // distinct accounts.
    const std::string email = "bench" + std::to_string(nowNs()) + "@example.org";
    const auto [status, body] =
        client.http("POST", "/auth/v1/accounts:signUp",
                    Json{{"email", email}, {"password", "bench-password"}}.dump());
    if (status != 200) {
        throw std::runtime_error("sign-up failed: " + body);
    }
    const Json j = Json::parse(body);
    // localId becomes the uid used in every path, and idToken becomes the bearer token.
    return {j["localId"], j["idToken"]};
}

std::string watchRequest(const Options& o, const KestrovaUser& user, const std::string& node) {
    // For redis this is a SUBSCRIBE command in RESP form, where 9 is the length of "SUBSCRIBE".
    // For kestrova it is a GET that asks for an event stream on the node and leaves the connection
    // open.
    if (o.target == "redis") {
        return "*2\r\n$9\r\nSUBSCRIBE\r\n$" + std::to_string(node.size()) + "\r\n" + node + "\r\n";
    }
    return "GET /db/backups/" + user.uid + "/" + node +
           ".json HTTP/1.1\r\nHost: bench\r\nAccept: text/event-stream\r\nAuthorization: Bearer " +
           user.token + "\r\n\r\n";
}

// Opens `count` watchers, `inFlight` at a time; node(i) names what watcher i watches.
std::vector<std::shared_ptr<Watcher>> openWatchers(net::io_context& io, const Options& o,
                                                   const KestrovaUser& user, int count,
                                                   const std::function<std::string(int)>& node,
                                                   Deliveries& deliveries) {
    std::vector<std::shared_ptr<Watcher>> watchers;
    std::atomic<int> opened{0}, failed{0};
    // At most 200 watchers are started but not yet reported at any moment, which paces the
    // connection attempts.
    constexpr int inFlight = 200;
    for (int i = 0; i < count; ++i) {
        // opened and failed are incremented on the reader thread that runs io, while this thread
        // polls them. That is why they are atomic.
        while (i - opened - failed >= inFlight) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        auto watcher = std::make_shared<Watcher>(io, i, deliveries);
        watchers.push_back(watcher);
        // start is posted so that all socket work runs on the io thread. The request string is
        // built here and moved into the handler.
        net::post(io, [&, watcher, request = watchRequest(o, user, node(i))] {
            // The callback captures opened and failed by reference. They outlive it because this
            // function waits below until every watcher has reported.
            watcher->start(o, request, [&](bool ok) { (ok ? opened : failed)++; });
        });
    }
    // Waits until every watcher has reported once, whether it opened or failed.
    while (opened + failed < count) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (failed > 0) {
        std::cerr << failed << " watchers failed to open\n";
    }
    return watchers;
}

void publish(BlockingClient& writer, const Options& o, const KestrovaUser& user,
             const std::string& node) {
    // The stamp is taken just before sending, so the measured latency includes the server's
    // handling of the write.
    const std::string payload = Json{{"t", nowNs()}}.dump();
    if (o.target == "redis") {
        // The Redis reply line is read but not checked.
        writer.redis({"PUBLISH", node, payload});
        return;
    }
    const auto [status, body] =
        writer.http("PUT", "/db/backups/" + user.uid + "/" + node + ".json", payload, user.token);
    // Any status other than 200 ends the run with an exception that carries the server's body.
    if (status != 200) {
        throw std::runtime_error("write failed: " + body);
    }
}

Json runWatchScenario(net::io_context& io, const Options& o, const KestrovaUser& user) {
    Deliveries deliveries;
    const bool fanout = o.scenario == "fanout";
    // In fanout every watcher watches "fan". Otherwise watcher i watches "s" followed by i.
    auto nodeOf = [&](int i) { return fanout ? std::string("fan") : "s" + std::to_string(i); };
    const auto started = Clock::now();
    auto watchers = openWatchers(io, o, user, o.streams, nodeOf, deliveries);
    const double openSeconds = std::chrono::duration<double>(Clock::now() - started).count();
    std::this_thread::sleep_for(std::chrono::milliseconds(500)); // first puts settle
    // The memory is read while all streams are open and no writes are in flight.
    const long rss = o.serverPid ? kestrova::bench::rssKbOf(o.serverPid) : -1;
    // Deliveries seen before the first write, such as initial events carrying stamps from earlier
    // writes, are excluded through `before`.
    const std::size_t before = deliveries.count();
    BlockingClient writer(io, o);
    std::size_t expected = before;
    unsigned seed = 12345;
    for (int k = 0; k < o.writes; ++k) {
        // A fixed-seed linear congruential step, so every run writes to the same sequence of
        // nodes. The shift drops the low bits, which cycle quickly in such a generator.
        seed = seed * 1103515245 + 12345;
        const int target =
            fanout ? 0 : static_cast<int>((seed >> 8) % static_cast<unsigned>(o.streams));
        publish(writer, o, user, nodeOf(target));
        // Each write is expected to reach every watcher in fanout and exactly one watcher
        // otherwise.
        expected += fanout ? static_cast<std::size_t>(o.streams) : 1;
        if (!deliveries.waitFor(expected, std::chrono::seconds(5))) {
            std::cerr << "write " << k << " not delivered everywhere within 5 s\n";
            // After a timeout, the target is reset to the actual count, so the next wait is not
            // left short by the deliveries that went missing.
            expected = deliveries.count();
        }
    }
    auto latencies = deliveries.latencies();
    // Drops the earliest `before` latencies, which are the deliveries that arrived before the
    // writes began.
    latencies.erase(latencies.begin(),
                    latencies.begin() + static_cast<long>(std::min(before, latencies.size())));
    Json result = {{"target", o.target},
                   {"scenario", o.scenario},
                   {"watchers", o.streams},
                   {"writes", o.writes},
                   {"open_seconds", openSeconds},
                   {"server_rss_mb", rss < 0 ? Json() : Json(static_cast<double>(rss) / 1024.0)},
                   {"deliveries", latencies.size()},
                   {"p50_ms", percentileMs(latencies, 0.50)},
                   {"p99_ms", percentileMs(latencies, 0.99)},
                   {"max_ms", percentileMs(latencies, 1.0)}};
    if (fanout) {
        // Gives the time until all watchers had each write, taken from the writes that reached
        // every one of them.
        auto all = deliveries.timeToAll(static_cast<std::size_t>(o.streams));
        result["all_reached_p50_ms"] = percentileMs(all, 0.50);
        result["all_reached_p99_ms"] = percentileMs(all, 0.99);
    }
    return result;
}

// Each client thread has its own io_context and blocking connection, so it sends its next write
// only after the previous one is answered.
Json runWriteScenario(const Options& o, const KestrovaUser& user) {
    std::atomic<bool> stop{false};
    std::atomic<long> acknowledged{0}, failed{0};
    std::vector<std::thread> clients;
    std::vector<std::int64_t> latencies;
    std::mutex latencyMutex;
    for (int c = 0; c < o.clients; ++c) {
        clients.emplace_back([&, c] {
            net::io_context io;
            // Spreads the clients over the instances in turn. With three ports, client 4 uses
            // ports[1].
            BlockingClient client(io, o, o.ports[static_cast<std::size_t>(c) % o.ports.size()]);
            std::vector<std::int64_t> mine;
            for (long i = 0; !stop; ++i) {
                const auto sent = nowNs();
                // Each client cycles through the keys k0 to k999 under its own c-node, so the
                // written tree stays bounded however long the run lasts.
                const auto [status, body] = client.http(
                    "PUT",
                    "/db/backups/" + user.uid + "/w/c" + std::to_string(c) + "/k" +
                        std::to_string(i % 1000) + ".json",
                    Json{{"v", i}, {"text", "Milk;Market;1;null;Dairy"}}.dump(), user.token);
                (status == 200 ? acknowledged : failed)++;
                // A latency is recorded for every write, including failed ones and those sent
                // before or after the measured window.
                mine.push_back(nowNs() - sent);
            }
            std::lock_guard lock(latencyMutex);
            latencies.insert(latencies.end(), mine.begin(), mine.end());
        });
    }
    // The window starts only after all threads are launched. done counts only acknowledgments
    // inside it, while failed counts the whole run.
    const long before = acknowledged;
    const auto start = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(o.seconds));
    const long done = acknowledged - before;
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    // Each thread finishes its current write, sees stop, and then merges its latencies under the
    // mutex. The join makes the merged list complete before it is read.
    stop = true;
    for (auto& t : clients) {
        t.join();
    }
    return {{"target", o.target},
            {"scenario", "writes"},
            {"clients", o.clients},
            {"instances", o.ports.size()},
            {"seconds", elapsed},
            {"acknowledged", done},
            {"failed", failed.load()},
            {"writes_per_second", static_cast<double>(done) / elapsed},
            {"ack_p50_ms", percentileMs(latencies, 0.50)},
            {"ack_p99_ms", percentileMs(latencies, 0.99)}};
}

} // namespace

int main(int argc, char** argv) {
    Options o;
    // Flags are read in pairs. A final flag with no value after it is ignored.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string flag = argv[i];
        const std::string value = argv[i + 1];
        if (flag == "--target")
            o.target = value;
        else if (flag == "--scenario")
            o.scenario = value;
        else if (flag == "--host")
            o.host = value;
        else if (flag == "--port") {
            o.ports.clear();
            // Splits the list on commas. "8790,8791" pushes 8790, moves start to 5, finds no
            // further comma, and pushes 8791.
            for (std::size_t start = 0; start <= value.size();) {
                const std::size_t comma = std::min(value.find(',', start), value.size());
                o.ports.push_back(
                    static_cast<unsigned short>(std::stoi(value.substr(start, comma - start))));
                start = comma + 1;
            }
            o.port = o.ports.front();
        } else if (flag == "--streams")
            o.streams = std::stoi(value);
        else if (flag == "--writes")
            o.writes = std::stoi(value);
        else if (flag == "--clients")
            o.clients = std::stoi(value);
        else if (flag == "--seconds")
            o.seconds = std::stoi(value);
        else if (flag == "--server-pid")
            o.serverPid = std::stoi(value);
        else {
            std::cerr << "unknown option " << flag << "\n";
            return 2;
        }
    }
    try {
        net::io_context io;
        // The work guard keeps io.run from returning while no asynchronous work is queued, so the
        // reader thread waits for the watchers that are posted later.
        auto guard = net::make_work_guard(io);
        // Every Watcher handler runs on this thread. The BlockingClient calls run synchronously on
        // the thread that makes them.
        std::thread reader([&io] { io.run(); });
        KestrovaUser user;
        // For redis no account exists, so the user's uid and token stay empty.
        if (o.target == "kestrova") {
            user = signUp(io, o);
        }
        const Json result =
            o.scenario == "writes" ? runWriteScenario(o, user) : runWatchScenario(io, o, user);
        std::cout << result.dump() << std::endl;
        std::fflush(stdout);
        // _Exit runs no destructors. That matters here because the still-running reader thread
        // would make its std::thread destructor call std::terminate. stdout was flushed first
        // because _Exit does not flush.
        std::_Exit(0); // thousands of open sockets: no orderly teardown needed
    } catch (const std::exception& e) {
        std::cerr << "kestrova-bench-load: " << e.what() << "\n";
        return 1;
    }
}
