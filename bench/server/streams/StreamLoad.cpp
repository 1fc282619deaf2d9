// Event streams at scale, and through a server restart.
//
//   kestrova-bench-streams --scenario restart --port P [--users U --phones P --nodes K]
//                          [--down-ms D] [--per-address A] -- SERVER-COMMAND...
//     U users with P phones each; every phone watches the user's K nodes (U·P·K streams) and
//     each user has a writer. With all streams open the load generator writes a new value to
//     every node and at once kills the server with SIGKILL, waits D ms (systemd's RestartSec)
//     and starts it again on the same data folder. Streams and writes come back with the app's
//     retry policy. Reports the time to the listen line (with and without the herd), the time
//     until every stream is back and has its node's current state, the connections per 100 ms,
//     and any stream whose first put after the restart is older than an acknowledged write.
//
//   kestrova-bench-streams --scenario scale --port P --server-pid PID [--streams N]
//                          [--streams-per-user S] [--writes M] [--fanout F] [--fanout-writes W]
//                          [--writers C] [--seconds T] [--per-address A]
//     N streams on N nodes; the server's memory per stream; write → event latency of M single
//     writes; durable writes per second of C writers for T seconds; then F more streams on one
//     node and the time until all of them have each of W writes.
//
// Connections come from loopback source addresses 127.100.x.y, at most A (default 200) per
// address, so the per-address limits hold and each address has the ephemeral ports to itself.
// Prints one JSON object on stdout.
#include "Accounts.h"
#include "BlockingHttp.h"
#include "CommandLine.h"
#include "NodeWriter.h"
#include "ServerProcess.h"
#include "StreamClient.h"
#include "Timing.h"
#include "WriteFanOut.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/post.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <iostream>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

namespace net = boost::asio;
using tcp = net::ip::tcp;
using Json = nlohmann::json;
using namespace kestrova::bench;

namespace {

struct Options {
    std::string scenario = "restart";
    std::string host = "127.0.0.1";
    unsigned short port = 8790;
    int users = 50;
    int phones = 2;
    int nodes = 10;
    int downMs = 2000;
    int perAddress = 200;
    int streams = 1000;
    int streamsPerUser = 1000;
    int writes = 1000;
    int fanout = 1000;
    int fanoutWrites = 100;
    int writers = 8;
    int seconds = 10;
    int serverPid = 0;
    std::string baselineServer;
    std::vector<std::string> serverCommand;
};

// Counters of the kernel's listen queues (overflows mean connections were dropped at accept).
std::map<std::string, long> listenCounters() {
    std::ifstream file("/proc/net/netstat");
    std::string names, values;
    std::map<std::string, long> out;
    while (std::getline(file, names) && std::getline(file, values)) {
        if (names.rfind("TcpExt:", 0) != 0) {
            continue;
        }
        std::istringstream n(names), v(values);
        std::string name, value;
        while (n >> name && v >> value) {
            if (name == "ListenOverflows" || name == "ListenDrops") {
                out[name] = std::stol(value);
            }
        }
    }
    return out;
}

// Runs `fn` on the io_context's thread and waits for it.
template <typename Fn> auto onIo(net::io_context& io, Fn fn) {
    std::packaged_task<decltype(fn())()> task(std::move(fn));
    auto result = task.get_future();
    net::post(io, [&task] { task(); });
    return result.get();
}

// What every stream went through; touched on the io thread only, except for the atomics.
class StreamLog : public StreamObserver {
public:
    struct Stream {
        std::int64_t connectedAt = 0; // the first connection since the mark
        std::int64_t firstPutAt = 0;  // the first put of the first connection since the mark
        std::int64_t firstPutSeq = -2;
        std::int64_t latestSeq = -2;
    };

    explicit StreamLog(std::size_t streams) : streams_(streams) {}

    // From now on, count connections and first puts afresh.
    void mark() {
        for (auto& s : streams_) {
            s.connectedAt = 0;
            s.firstPutAt = 0;
            s.firstPutSeq = -2;
        }
        attempts_.clear();
        lateness_.clear();
        connects_.clear();
        refusedByStatus_.clear();
        reopened_ = 0;
        back = 0;
    }

    void attempted(int, std::chrono::steady_clock::duration late) override {
        attempts_.push_back(nowNs());
        lateness_.push_back(late.count());
    }
    void connected(int index) override {
        const auto now = nowNs();
        connects_.push_back(now);
        auto& s = streams_[static_cast<std::size_t>(index)];
        if (s.connectedAt == 0) {
            s.connectedAt = now;
        }
    }
    void refused(int, int status) override { ++refusedByStatus_[status]; }
    void ended(int) override { ++ended_; }
    void received(int index, const EventStreamReader::Event& event, bool first) override {
        if (event.name != "put" && event.name != "patch") {
            return;
        }
        const auto now = nowNs();
        auto& s = streams_[static_cast<std::size_t>(index)];
        const std::int64_t seq = std::max<std::int64_t>(event.seq, 0);
        if (first && s.firstPutAt != 0) {
            ++reopened_; // a second connection since the mark
        } else if (first) {
            s.firstPutAt = now;
            s.firstPutSeq = seq;
            ++back;
        } else if (event.t > 0) {
            std::lock_guard lock(deliveryMutex_);
            latencies_.push_back(now - event.t);
            fanOut_.delivered(event.t, now - event.t);
            ++deliveries;
        }
        s.latestSeq = seq;
    }

    std::vector<Stream>& streams() { return streams_; }
    const std::vector<std::int64_t>& attempts() const { return attempts_; }
    const std::vector<std::int64_t>& connects() const { return connects_; }
    const std::vector<std::int64_t>& lateness() const { return lateness_; }
    Json refusals() const {
        Json out = Json::object();
        for (const auto& [status, count] : refusedByStatus_) {
            out[status == 0 ? "no connection" : std::to_string(status)] = count;
        }
        return out;
    }
    long endedCount() const { return ended_; }
    long reopenedCount() const { return reopened_; }

    void clearDeliveries() {
        std::lock_guard lock(deliveryMutex_);
        latencies_.clear();
        fanOut_.clear();
        deliveries = 0;
    }
    std::vector<std::int64_t> latencies() {
        std::lock_guard lock(deliveryMutex_);
        return latencies_;
    }
    // For each write that reached `watchers` streams: the time until the last one had it.
    std::vector<std::int64_t> timeToAll(int watchers) {
        std::lock_guard lock(deliveryMutex_);
        return fanOut_.timeToAll(watchers);
    }

    std::atomic<int> back{0};        // streams with a first put since the mark
    std::atomic<long> deliveries{0}; // events carrying a write's time

private:
    std::vector<Stream> streams_;
    std::vector<std::int64_t> attempts_;
    std::vector<std::int64_t> lateness_;
    std::vector<std::int64_t> connects_;
    std::map<int, long> refusedByStatus_;
    long ended_ = 0;
    long reopened_ = 0;
    std::mutex deliveryMutex_;
    std::vector<std::int64_t> latencies_;
    WriteFanOut fanOut_;
};

// Counts per 100 ms from `from`, up to the last non-empty one.
Json per100ms(const std::vector<std::int64_t>& times, std::int64_t from) {
    std::vector<long> buckets;
    for (const auto t : times) {
        if (t < from) {
            continue;
        }
        const auto bucket = static_cast<std::size_t>((t - from) / 100'000'000);
        if (bucket >= buckets.size()) {
            buckets.resize(bucket + 1, 0);
        }
        ++buckets[bucket];
    }
    return buckets;
}

class Streams {
public:
    Streams(net::io_context& io, const tcp::endpoint& server, int perAddress, std::size_t count)
        : io_(io)
        , server_(server)
        , perAddress_(perAddress)
        , log(count) {}

    // Creates stream `index` from its connection number; opened by open().
    void add(int index, int connection, std::shared_ptr<const std::string> request) {
        clients_.resize(std::max(clients_.size(), static_cast<std::size_t>(index) + 1));
        clients_[static_cast<std::size_t>(index)] = std::make_shared<StreamClient>(
            io_, index, server_, sourceAddress(connection / perAddress_), std::move(request), log,
            random, reconnect);
    }
    // Opens streams [from, to) at most `inFlight` at a time, waiting until all have a first put.
    bool open(int from, int to, int inFlight, std::chrono::seconds timeout) {
        const int base = log.back;
        for (int i = from; i < to; ++i) {
            if (!waitUntil([&] { return i - from - (log.back - base) < inFlight; }, timeout)) {
                return false;
            }
            net::post(io_, [client = clients_[static_cast<std::size_t>(i)]] { client->open(); });
        }
        return waitUntil([&] { return log.back - base >= to - from; }, timeout);
    }

    std::shared_ptr<NodeWriter> writer(int connection, const std::string& token) {
        return std::make_shared<NodeWriter>(io_, server_, sourceAddress(connection / perAddress_),
                                            token, random);
    }

    std::mt19937_64 random{20261213};
    bool reconnect = true;

private:
    net::io_context& io_;
    tcp::endpoint server_;
    int perAddress_;
    std::vector<std::shared_ptr<StreamClient>> clients_;

public:
    StreamLog log;
};

// Prints the result and ends the process at once: the streams, their log and the writers stay
// alive until then (the io thread still runs their handlers), and a hundred thousand open
// sockets need no orderly teardown.
[[noreturn]] void finish(const Json& result) {
    std::cout << result.dump() << std::endl;
    std::_Exit(0);
}

std::string seqValue(int seq) {
    return Json{{"seq", seq}, {"t", nowNs()}}.dump();
}

[[noreturn]] void runRestart(net::io_context& io, const Options& o, const tcp::endpoint& server) {
    if (o.serverCommand.empty()) {
        throw std::runtime_error("restart needs the server's command after --");
    }
    ServerProcess process(o.serverCommand, "server.err");
    process.start();
    const auto accounts = signUp(server, o.users);
    const int perUser = o.phones * o.nodes;
    const int total = o.users * perUser;
    Streams streams(io, server, o.perAddress, static_cast<std::size_t>(total));
    auto nodeOf = [&](int stream) {
        return stream / (o.phones * o.nodes) * o.nodes + stream % o.nodes;
    };
    for (int s = 0; s < total; ++s) {
        const auto& account = accounts[static_cast<std::size_t>(s / perUser)];
        streams.add(s, s, streamRequest(account, "n" + std::to_string(s % o.nodes)));
    }
    std::vector<std::shared_ptr<NodeWriter>> writers;
    for (int u = 0; u < o.users; ++u) {
        writers.push_back(streams.writer(total + u, accounts[static_cast<std::size_t>(u)].token));
    }
    // acked[node]: the highest value acknowledged, and when.
    const int nodeCount = o.users * o.nodes;
    std::vector<std::pair<int, std::int64_t>> acked(static_cast<std::size_t>(nodeCount), {0, 0});
    std::atomic<int> pending{0};
    std::atomic<int> writeErrors{0};
    auto writeAll = [&](int seq) {
        pending += nodeCount;
        onIo(io, [&] {
            for (int node = 0; node < nodeCount; ++node) {
                const int u = node / o.nodes;
                writers[static_cast<std::size_t>(u)]->put(
                    "backups/" + accounts[static_cast<std::size_t>(u)].uid + "/n" +
                        std::to_string(node % o.nodes),
                    seqValue(seq), [&, node, seq](int status) {
                        if (status == 200) {
                            acked[static_cast<std::size_t>(node)] = {seq, nowNs()};
                        } else {
                            ++writeErrors;
                        }
                        --pending;
                    });
            }
            return 0;
        });
    };
    writeAll(1);
    if (!waitUntil([&] { return pending == 0; }, std::chrono::seconds(120))) {
        throw std::runtime_error("the first writes were not acknowledged");
    }

    // The restart alone, three times, without clients; in turns with the baseline's binary
    // when one is named, on the same data.
    std::vector<double> quietListenMs, baselineListenMs;
    auto baselineCommand = o.serverCommand;
    baselineCommand[0] = o.baselineServer;
    for (int i = 0; i < 3; ++i) {
        if (!o.baselineServer.empty()) {
            process.killHard();
            ServerProcess baseline(baselineCommand, "server.err");
            baselineListenMs.push_back(
                std::chrono::duration<double, std::milli>(baseline.start()).count());
        }
        process.killHard();
        quietListenMs.push_back(std::chrono::duration<double, std::milli>(process.start()).count());
    }
    std::sort(quietListenMs.begin(), quietListenMs.end());
    std::sort(baselineListenMs.begin(), baselineListenMs.end());

    const auto openStart = nowNs();
    if (!streams.open(0, total, 500, std::chrono::seconds(300))) {
        throw std::runtime_error("not every stream opened: " + std::to_string(streams.log.back));
    }
    const double openSeconds = msBetween(openStart, nowNs()) / 1000;
    const long rssOpen = process.rssKb();

    // New values for every node, sent just before the kill: some are in flight when it hits,
    // the rest wait for the server to come back.
    onIo(io, [&] {
        streams.log.mark();
        return 0;
    });
    const auto countersBefore = listenCounters();
    writeAll(2);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    const auto killedAt = nowNs();
    process.killHard();
    std::this_thread::sleep_for(std::chrono::milliseconds(o.downMs));
    const auto restartAt = nowNs();
    const double herdListenMs = std::chrono::duration<double, std::milli>(process.start()).count();
    const auto listenAt = restartAt + static_cast<std::int64_t>(herdListenMs * 1e6);

    const bool allBack =
        waitUntil([&] { return streams.log.back >= total; }, std::chrono::seconds(120));
    const bool written = waitUntil([&] { return pending == 0; }, std::chrono::seconds(120));
    // Every stream ends with its node's last value.
    bool converged = false;
    const auto convergeDeadline = Clock::now() + std::chrono::seconds(60);
    std::int64_t convergedAt = 0;
    while (!converged && Clock::now() < convergeDeadline) {
        converged = onIo(io, [&] {
            for (const auto& s : streams.log.streams()) {
                if (s.latestSeq != 2) {
                    return false;
                }
            }
            return true;
        });
        convergedAt = nowNs();
        if (!converged) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    const auto countersAfter = listenCounters();

    const Json result = onIo(io, [&] {
        auto& log = streams.log;
        std::int64_t lastConnect = 0, lastBack = 0;
        int olderThanAcknowledged = 0, alreadyNew = 0;
        for (int s = 0; s < total; ++s) {
            const auto& st = log.streams()[static_cast<std::size_t>(s)];
            lastConnect = std::max(lastConnect, st.connectedAt);
            lastBack = std::max(lastBack, st.firstPutAt);
            const auto& ack = acked[static_cast<std::size_t>(nodeOf(s))];
            // A write acknowledged before the kill must be in the first put after it.
            const int floor = ack.second != 0 && ack.second < killedAt ? ack.first : 1;
            if (st.firstPutSeq < floor) {
                ++olderThanAcknowledged;
            }
            if (st.firstPutSeq == 2) {
                ++alreadyNew;
            }
        }
        std::vector<std::int64_t> resyncTimes;
        for (const auto& st : log.streams()) {
            resyncTimes.push_back(st.firstPutAt);
        }
        int ackedBeforeKill = 0;
        for (const auto& a : acked) {
            ackedBeforeKill += a.first == 2 && a.second < killedAt ? 1 : 0;
        }
        int writerRetries = 0;
        for (const auto& w : writers) {
            writerRetries += w->retries();
        }
        Json connectsPer100 = per100ms(log.connects(), listenAt);
        long busiest = 0;
        for (const auto& c : connectsPer100) {
            busiest = std::max(busiest, c.get<long>());
        }
        Json out = {
            {"scenario", "restart"},
            {"streams", total},
            {"users", o.users},
            {"streams_per_user", perUser},
            {"writers", o.users},
            {"down_ms", o.downMs},
            {"open_seconds", openSeconds},
            {"server_rss_mb_open", static_cast<double>(rssOpen) / 1024},
            {"listen_ms_quiet_median", quietListenMs[1]},
            {"listen_ms_quiet", quietListenMs},
            {"listen_ms_quiet_baseline", baselineListenMs},
            {"listen_ms_with_herd", herdListenMs},
            {"all_connected_after_restart_ms", msBetween(restartAt, lastConnect)},
            {"all_resynchronised_after_restart_ms", msBetween(restartAt, lastBack)},
            {"all_back", allBack},
            {"writes_done", written},
            {"all_converged", converged},
            {"all_converged_after_restart_ms", msBetween(restartAt, convergedAt)},
            {"first_put_older_than_acknowledged", olderThanAcknowledged},
            {"first_put_already_had_the_write", alreadyNew},
            {"new_writes_acknowledged_before_kill", ackedBeforeKill},
            {"writer_retries", writerRetries},
            {"write_errors", writeErrors.load()},
            {"stream_attempts", log.attempts().size()},
            {"streams_reopened_again", log.reopenedCount()},
            {"refused", log.refusals()},
            {"busiest_100ms_connects", busiest},
            {"connects_per_100ms_from_listen", connectsPer100},
            {"attempts_per_100ms_from_kill", per100ms(log.attempts(), killedAt)},
            {"resynchronised_per_100ms_from_listen", per100ms(resyncTimes, listenAt)},
            {"attempt_late_p50_ms", percentileMs(log.lateness(), 0.5)},
            {"attempt_late_p99_ms", percentileMs(log.lateness(), 0.99)},
            {"listen_overflows",
             countersAfter.at("ListenOverflows") - countersBefore.at("ListenOverflows")},
            {"listen_drops", countersAfter.at("ListenDrops") - countersBefore.at("ListenDrops")}};
        return out;
    });
    process.killHard();
    finish(result);
}

[[noreturn]] void runScale(net::io_context& io, const Options& o, const tcp::endpoint& server) {
    const int streamUsers = (o.streams + o.streamsPerUser - 1) / o.streamsPerUser;
    const auto accounts = signUp(server, streamUsers);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const long rssIdle = rssKbOf(o.serverPid);
    const int total = o.streams + o.fanout;
    Streams streams(io, server, o.perAddress, static_cast<std::size_t>(total));
    for (int s = 0; s < o.streams; ++s) {
        streams.add(s, s,
                    streamRequest(accounts[static_cast<std::size_t>(s / o.streamsPerUser)],
                                  "s" + std::to_string(s)));
    }
    for (int f = 0; f < o.fanout; ++f) {
        streams.add(o.streams + f, o.streams + f, streamRequest(accounts[0], "fan"));
    }
    const auto openStart = nowNs();
    if (!streams.open(0, o.streams, 1000, std::chrono::seconds(600))) {
        throw std::runtime_error("not every stream opened: " + std::to_string(streams.log.back));
    }
    const double openSeconds = msBetween(openStart, nowNs()) / 1000;
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const long rssOpen = rssKbOf(o.serverPid);

    // Single writes, one at a time, each to one watched node.
    const int writerSource = (total + 1) / o.perAddress + 1;
    BlockingHttp writer(io, server, sourceAddress(writerSource));
    auto write = [&](BlockingHttp& client, int stream) {
        const auto& account = stream < o.streams
                                  ? accounts[static_cast<std::size_t>(stream / o.streamsPerUser)]
                                  : accounts[0];
        const std::string node = stream < o.streams ? "s" + std::to_string(stream) : "fan";
        const auto [status, body] =
            client.request("PUT", "/db/backups/" + account.uid + "/" + node + ".json",
                           Json{{"t", nowNs()}}.dump(), account.token);
        return status;
    };
    streams.log.clearDeliveries();
    std::mt19937_64 pick(7);
    int lost = 0;
    for (int k = 0; k < o.writes; ++k) {
        const long before = streams.log.deliveries;
        if (write(writer, static_cast<int>(pick() % static_cast<unsigned>(o.streams))) != 200) {
            throw std::runtime_error("a write failed");
        }
        if (!waitUntil([&] { return streams.log.deliveries > before; }, std::chrono::seconds(5))) {
            ++lost;
        }
    }
    const auto latencies = streams.log.latencies();

    // Durable writes per second: acknowledged only after their commit.
    std::atomic<bool> stop{false};
    std::atomic<long> acknowledged{0}, failed{0};
    std::vector<std::thread> threads;
    for (int c = 0; c < o.writers; ++c) {
        threads.emplace_back([&, c] {
            net::io_context own;
            BlockingHttp client(own, server, sourceAddress(writerSource + 1 + c / o.perAddress));
            std::mt19937_64 mine(static_cast<unsigned>(c));
            while (!stop) {
                (write(client, static_cast<int>(mine() % static_cast<unsigned>(o.streams))) == 200
                     ? acknowledged
                     : failed)++;
            }
        });
    }
    const long ackBefore = acknowledged;
    const auto writeStart = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(o.seconds));
    const double writesPerSecond = static_cast<double>(acknowledged - ackBefore) /
                                   std::chrono::duration<double>(Clock::now() - writeStart).count();
    stop = true;
    for (auto& t : threads) {
        t.join();
    }

    // Fan-out: one node, many watchers.
    Json fan = nullptr;
    if (o.fanout > 0) {
        if (!streams.open(o.streams, total, 500, std::chrono::seconds(120))) {
            throw std::runtime_error("not every fan-out stream opened");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        streams.log.clearDeliveries();
        for (int k = 0; k < o.fanoutWrites; ++k) {
            const long before = streams.log.deliveries;
            write(writer, o.streams);
            waitUntil([&] { return streams.log.deliveries >= before + o.fanout; },
                      std::chrono::seconds(10));
        }
        const auto all = streams.log.timeToAll(o.fanout);
        const auto each = streams.log.latencies();
        fan = {{"watchers", o.fanout},
               {"writes", o.fanoutWrites},
               {"writes_reaching_all", all.size()},
               {"all_have_it_p50_ms", percentileMs(all, 0.5)},
               {"all_have_it_p99_ms", percentileMs(all, 0.99)},
               {"delivery_p50_ms", percentileMs(each, 0.5)},
               {"delivery_p99_ms", percentileMs(each, 0.99)}};
    }
    finish({{"scenario", "scale"},
            {"streams", o.streams},
            {"users", streamUsers},
            {"open_seconds", openSeconds},
            {"server_rss_mb_idle", static_cast<double>(rssIdle) / 1024},
            {"server_rss_mb_open", static_cast<double>(rssOpen) / 1024},
            {"server_kb_per_stream",
             static_cast<double>(rssOpen - rssIdle) / static_cast<double>(o.streams)},
            {"writes", o.writes},
            {"writes_without_event_in_5s", lost},
            {"event_p50_ms", percentileMs(latencies, 0.5)},
            {"event_p99_ms", percentileMs(latencies, 0.99)},
            {"event_max_ms", percentileMs(latencies, 1.0)},
            {"durable_writes_per_second", writesPerSecond},
            {"durable_writers", o.writers},
            {"failed_writes", failed.load()},
            {"fanout", fan},
            {"refused", onIo(io, [&] { return streams.log.refusals(); })}});
}

} // namespace

int main(int argc, char** argv) {
    Options o;
    const CommandLine line{
        {{"--users", &o.users},
         {"--phones", &o.phones},
         {"--nodes", &o.nodes},
         {"--down-ms", &o.downMs},
         {"--per-address", &o.perAddress},
         {"--streams", &o.streams},
         {"--streams-per-user", &o.streamsPerUser},
         {"--writes", &o.writes},
         {"--fanout", &o.fanout},
         {"--fanout-writes", &o.fanoutWrites},
         {"--writers", &o.writers},
         {"--seconds", &o.seconds},
         {"--server-pid", &o.serverPid}},
        {{"--scenario", [&](const std::string& v) { o.scenario = v; }},
         {"--baseline-server", [&](const std::string& v) { o.baselineServer = v; }},
         {"--host", [&](const std::string& v) { o.host = v; }},
         {"--port",
          [&](const std::string& v) { o.port = static_cast<unsigned short>(std::stoi(v)); }}},
        &o.serverCommand};
    if (!line.parse(argc, argv)) {
        return 2;
    }
    try {
        net::io_context io(1);
        auto guard = net::make_work_guard(io);
        std::thread ioThread([&io] { io.run(); });
        const tcp::endpoint server(net::ip::make_address(o.host), o.port);
        if (o.scenario == "restart") {
            runRestart(io, o, server);
        }
        runScale(io, o, server);
    } catch (const std::exception& e) {
        std::cerr << "kestrova-bench-streams: " << e.what() << "\n";
        std::_Exit(1);
    }
}
