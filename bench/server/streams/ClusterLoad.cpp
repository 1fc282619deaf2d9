// Event streams spread over several kestrova-server instances sharing one PostgreSQL database.
//
//   kestrova-bench-cluster --ports P1,P2,... [--streams N] [--fanout F] [--streams-per-user S]
//                          [--holders H] [--per-address A] [--writes W] [--fanout-writes FW]
//                          [--restart-writers RW] [--loaded-ms L] [--down-ms D]
//                          -- SERVER-COMMAND...
//
// Starts one server per port (SERVER-COMMAND with "{port}" and "{instance}" replaced), makes the
// accounts, and starts H holder processes (this program with --role holder) that open the N
// streams on N nodes and F watchers of one node, spread over the instances and over the
// holders, each holder within the open-file limit of one process. Then, one JSON object on
// stdout:
//   - the servers' memory per stream: their RSS with the streams − idle, summed, ÷ streams;
//   - write → event latency of W single writes one at a time, each to a node watched by one
//     stream and sent through another, randomly picked, instance (so the event crosses the
//     database's change feed), and how long the writes took to be acknowledged;
//   - fan-out: FW writes through random instances to the node with F watchers on all instances,
//     the time until the last watcher has each;
//   - under writes: RW writers, each writing its own node watched on the last instance through
//     the instances in turn, write a count up without pause; write → event for L ms on the
//     streams whose writer goes through another instance;
//   - restart: with those writers still writing, the last instance is killed with SIGKILL and
//     started again after D ms. Reports how long until its streams are all back (each with a
//     first put), whether any stream came back with a state older than a write acknowledged
//     before the kill, and, once the writers stopped, whether every instance serves each
//     node's last acknowledged value.
#include "Accounts.h"
#include "BlockingHttp.h"
#include "CommandLine.h"
#include "HolderProcess.h"
#include "NodeWriter.h"
#include "ServerProcess.h"
#include "StreamHolder.h"
#include "Timing.h"
#include "WriteFanOut.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/post.hpp>
#include <nlohmann/json.hpp>

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <future>
#include <iostream>
#include <map>
#include <mutex>
#include <sstream>
#include <unistd.h>

namespace net = boost::asio;
using tcp = net::ip::tcp;
using Json = nlohmann::json;
using namespace kestrova::bench;

namespace {

struct Options {
    std::string role = "coordinator";
    std::vector<unsigned short> ports;
    StreamLayout layout;
    int holder = 0;
    std::string accountsFile = "accounts.json";
    int writes = 300;
    int fanoutWrites = 20;
    int restartWriters = 50;
    int downMs = 2000;
    int loadedMs = 3000;
    std::vector<std::string> serverCommand;
};

std::vector<tcp::endpoint> endpointsOf(const Options& o) {
    std::vector<tcp::endpoint> out;
    for (const auto port : o.ports) {
        out.emplace_back(net::ip::make_address("127.0.0.1"), port);
    }
    return out;
}

// What the holders report, gathered from their reader threads.
class ClusterLog {
public:
    explicit ClusterLog(const StreamLayout& layout)
        : layout_(layout)
        , backAt_(static_cast<std::size_t>(layout.total()), 0)
        , backSeq_(static_cast<std::size_t>(layout.total()), -2) {}

    void onLine(const std::string& line) {
        std::istringstream in(line);
        std::string kind;
        in >> kind;
        std::lock_guard lock(mutex_);
        changed_.notify_all();
        if (kind == "open") {
            ++holdersOpen_;
        } else if (kind == "b") {
            int stream = 0;
            std::int64_t at = 0, seq = 0;
            in >> stream >> at >> seq;
            backAt_.at(static_cast<std::size_t>(stream)) = at;
            backSeq_.at(static_cast<std::size_t>(stream)) = seq;
        } else if (kind == "d") {
            int stream = 0;
            std::int64_t sent = 0, at = 0, seq = 0;
            in >> stream >> sent >> at >> seq;
            latencies_.emplace_back(stream, at - sent);
            fanOut_.delivered(sent, at - sent);
        } else if (kind == "r") {
            int stream = 0, status = 0;
            in >> stream >> status;
            ++refused_[status];
        } else if (kind == "e") {
            int stream = 0;
            in >> stream;
            ++endedOn_[layout_.instanceOf(stream)];
        }
    }

    void clearDeliveries() {
        std::lock_guard lock(mutex_);
        latencies_.clear();
        fanOut_.clear();
    }
    // Of the events on the streams `only` accepts (all when empty).
    std::vector<std::int64_t> latencies(const std::function<bool(int stream)>& only = {}) {
        std::lock_guard lock(mutex_);
        std::vector<std::int64_t> out;
        for (const auto& [stream, latency] : latencies_) {
            if (!only || only(stream)) {
                out.push_back(latency);
            }
        }
        return out;
    }
    // Waits until the write sent at `sent` reached `streams` streams.
    bool waitForDeliveries(std::int64_t sent, int streams, std::chrono::milliseconds timeout) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] { return fanOut_.reached(sent, streams); });
    }
    bool waitForOpen(int holders, std::chrono::milliseconds timeout) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] { return holdersOpen_ >= holders; });
    }
    // Waits until every stream of `instance` had a first put after `since`.
    bool waitForBack(int instance, std::int64_t since, std::chrono::milliseconds timeout) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] {
            for (int s = instance; s < layout_.total(); s += layout_.instances) {
                if (backAt_[static_cast<std::size_t>(s)] <= since) {
                    return false;
                }
            }
            return true;
        });
    }
    // For each write that reached `watchers` streams: the time until the last one had it.
    std::vector<std::int64_t> timeToAll(int watchers) {
        std::lock_guard lock(mutex_);
        return fanOut_.timeToAll(watchers);
    }
    // Streams of `instance` whose latest first put came after `since`, and when the last came.
    std::pair<int, std::int64_t> backSince(int instance, std::int64_t since) {
        std::lock_guard lock(mutex_);
        int count = 0;
        std::int64_t last = 0;
        for (int s = instance; s < layout_.total(); s += layout_.instances) {
            const auto at = backAt_[static_cast<std::size_t>(s)];
            if (at > since) {
                ++count;
                last = std::max(last, at);
            }
        }
        return {count, last};
    }
    std::vector<std::int64_t> backTimes(int instance, std::int64_t since) {
        std::lock_guard lock(mutex_);
        std::vector<std::int64_t> out;
        for (int s = instance; s < layout_.total(); s += layout_.instances) {
            out.push_back(backAt_[static_cast<std::size_t>(s)] - since);
        }
        return out;
    }
    std::int64_t backSeq(int stream) {
        std::lock_guard lock(mutex_);
        return backSeq_.at(static_cast<std::size_t>(stream));
    }
    Json refusals() {
        std::lock_guard lock(mutex_);
        Json out = Json::object();
        for (const auto& [status, count] : refused_) {
            out[status == 0 ? "no connection" : std::to_string(status)] = count;
        }
        return out;
    }
    std::map<int, long> endedByInstance() {
        std::lock_guard lock(mutex_);
        return endedOn_;
    }

private:
    const StreamLayout& layout_;
    std::mutex mutex_;
    std::condition_variable changed_; // after every line
    int holdersOpen_ = 0;
    std::vector<std::int64_t> backAt_;
    std::vector<std::int64_t> backSeq_;
    std::vector<std::pair<int, std::int64_t>> latencies_; // stream, write → event
    WriteFanOut fanOut_;
    std::map<int, long> refused_;
    std::map<int, long> endedOn_;
};

std::string replaced(std::string text, const std::string& what, const std::string& with) {
    for (std::size_t at; (at = text.find(what)) != std::string::npos;) {
        text.replace(at, what.size(), with);
    }
    return text;
}

long totalRssKb(const std::vector<std::unique_ptr<ServerProcess>>& servers) {
    long sum = 0;
    for (const auto& server : servers) {
        sum += server->rssKb();
    }
    return sum;
}

// Runs `fn` on the io_context's thread and waits for it.
template <typename Fn> auto onIo(net::io_context& io, Fn fn) {
    std::packaged_task<decltype(fn())()> task(std::move(fn));
    auto result = task.get_future();
    net::post(io, [&task] { task(); });
    return result.get();
}

std::vector<std::string> holderCommand(const Options& o, int holder) {
    char self[4096];
    const auto n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) {
        throw std::runtime_error("cannot find this program's path");
    }
    std::string ports;
    for (const auto port : o.ports) {
        ports += (ports.empty() ? "" : ",") + std::to_string(port);
    }
    const auto& l = o.layout;
    return {std::string(self, static_cast<std::size_t>(n)),
            "--role",
            "holder",
            "--holder",
            std::to_string(holder),
            "--accounts",
            o.accountsFile,
            "--ports",
            ports,
            "--streams",
            std::to_string(l.streams),
            "--fanout",
            std::to_string(l.fanout),
            "--streams-per-user",
            std::to_string(l.streamsPerUser),
            "--holders",
            std::to_string(l.holders),
            "--per-address",
            std::to_string(l.perAddress)};
}

// Prints the result and ends at once: the holders see their standard input close and end, and
// a hundred thousand open sockets need no orderly teardown.
[[noreturn]] void finish(std::vector<std::unique_ptr<ServerProcess>>& servers, const Json& result) {
    for (auto& server : servers) {
        server->killHard();
    }
    std::cout << result.dump() << std::endl;
    std::_Exit(0);
}

[[noreturn]] void runHolder(const Options& o) {
    std::vector<Account> accounts;
    for (const auto& a : Json::parse(std::ifstream(o.accountsFile))) {
        accounts.push_back({a.at("uid"), a.at("token")});
    }
    net::io_context io(1);
    auto guard = net::make_work_guard(io);
    StreamHolder holder(io, o.layout, o.holder, accounts, endpointsOf(o));
    std::thread ioThread([&io] { io.run(); });
    holder.openAll(300);
    // Held until the load generator closes this process's standard input (or ends).
    char byte;
    while (::read(STDIN_FILENO, &byte, 1) > 0) {
    }
    std::_Exit(0);
}

// A count written up without pause to one node, each value after the last was acknowledged.
struct CountingWriter {
    std::shared_ptr<NodeWriter> writer;
    std::string path;
    int stream = 0;
    int acked = 0;           // the highest value acknowledged
    int ackedBeforeKill = 0; // the same, just before the kill
    bool busy = false;
    int errors = 0;
    std::vector<std::pair<std::int64_t, std::int64_t>> acknowledgedIn; // sent at, took
};

[[noreturn]] void runCoordinator(Options& o) {
    auto& layout = o.layout;
    layout.instances = static_cast<int>(o.ports.size());
    const auto endpoints = endpointsOf(o);
    Json result = {{"instances", layout.instances},
                   {"streams", layout.streams},
                   {"fanout_watchers", layout.fanout},
                   {"holders", layout.holders}};

    std::vector<std::unique_ptr<ServerProcess>> servers;
    Json listenMs = Json::array();
    for (int i = 0; i < layout.instances; ++i) {
        std::vector<std::string> command;
        for (const auto& part : o.serverCommand) {
            command.push_back(replaced(replaced(part, "{port}", std::to_string(o.ports[i])),
                                       "{instance}", std::to_string(i)));
        }
        servers.push_back(
            std::make_unique<ServerProcess>(command, "server-" + std::to_string(i) + ".err"));
        listenMs.push_back(
            std::chrono::duration<double, std::milli>(servers.back()->start()).count());
    }

    const auto accounts = signUp(endpoints[0], std::max(1, layout.accounts()));
    {
        Json file = Json::array();
        for (const auto& a : accounts) {
            file.push_back({{"uid", a.uid}, {"token", a.token}});
        }
        std::ofstream(o.accountsFile) << file.dump();
    }
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const long rssIdle = totalRssKb(servers);

    ClusterLog log(layout);
    std::vector<std::unique_ptr<HolderProcess>> holders;
    const auto openStart = nowNs();
    for (int h = 0; h < layout.holders; ++h) {
        holders.push_back(std::make_unique<HolderProcess>(
            holderCommand(o, h), [&log](const std::string& line) { log.onLine(line); }));
    }
    if (!log.waitForOpen(layout.holders, std::chrono::minutes(20))) {
        throw std::runtime_error("the streams did not all open");
    }
    result["open_seconds"] = msBetween(openStart, nowNs()) / 1000;
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const long rssOpen = totalRssKb(servers);
    result["servers_rss_mb_idle"] = static_cast<double>(rssIdle) / 1024;
    result["servers_rss_mb_open"] = static_cast<double>(rssOpen) / 1024;
    Json rssEach = Json::array();
    for (const auto& server : servers) {
        rssEach.push_back(static_cast<double>(server->rssKb()) / 1024);
    }
    result["server_rss_mb_open_each"] = rssEach;
    result["server_kb_per_stream"] =
        static_cast<double>(rssOpen - rssIdle) / static_cast<double>(layout.total());
    result["listen_ms"] = listenMs;

    // Single writes through one instance, each watched on another.
    net::io_context blockingIo;
    const int writerAddress = layout.firstFreeAddress();
    std::vector<std::unique_ptr<BlockingHttp>> clients;
    for (const auto& endpoint : endpoints) {
        clients.push_back(
            std::make_unique<BlockingHttp>(blockingIo, endpoint, sourceAddress(writerAddress)));
    }
    std::mt19937_64 pick(11);
    auto otherInstance = [&](int instance) {
        if (layout.instances == 1) {
            return instance;
        }
        return (instance + 1 + static_cast<int>(pick() % (layout.instances - 1))) %
               layout.instances;
    };
    auto put = [&](int instance, int stream, const Json& value) {
        const auto& account = accounts[static_cast<std::size_t>(layout.accountOf(stream))];
        return clients[static_cast<std::size_t>(instance)]
            ->request("PUT", "/db/backups/" + account.uid + "/" + layout.nodeOf(stream) + ".json",
                      value.dump(), account.token)
            .first;
    };
    log.clearDeliveries();
    std::vector<std::int64_t> acknowledgedIn;
    int lost = 0;
    for (int k = 0; k < o.writes && layout.streams > 0; ++k) {
        const int stream = static_cast<int>(pick() % static_cast<unsigned>(layout.streams));
        const auto sent = nowNs();
        if (put(otherInstance(layout.instanceOf(stream)), stream, {{"t", sent}}) != 200) {
            throw std::runtime_error("a write failed");
        }
        acknowledgedIn.push_back(nowNs() - sent);
        if (!log.waitForDeliveries(sent, 1, std::chrono::seconds(5))) {
            ++lost;
        }
    }
    const auto latencies = log.latencies();
    result["cross_instance"] = {{"writes", o.writes},
                                {"writes_without_event_in_5s", lost},
                                {"event_p50_ms", percentileMs(latencies, 0.5)},
                                {"event_p99_ms", percentileMs(latencies, 0.99)},
                                {"event_max_ms", percentileMs(latencies, 1.0)},
                                {"acknowledged_p50_ms", percentileMs(acknowledgedIn, 0.5)},
                                {"acknowledged_p99_ms", percentileMs(acknowledgedIn, 0.99)}};

    // Fan-out: one node watched on every instance, written through random ones.
    if (layout.fanout > 0) {
        log.clearDeliveries();
        int reachedAll = 0;
        for (int k = 0; k < o.fanoutWrites; ++k) {
            const auto sent = nowNs();
            const int through = static_cast<int>(pick() % static_cast<unsigned>(layout.instances));
            if (put(through, layout.streams, {{"t", sent}}) != 200) {
                throw std::runtime_error("a fan-out write failed");
            }
            reachedAll += log.waitForDeliveries(sent, layout.fanout, std::chrono::seconds(10));
        }
        const auto all = log.timeToAll(layout.fanout);
        const auto each = log.latencies();
        result["fanout"] = {{"writes", o.fanoutWrites},
                            {"writes_reaching_all", reachedAll},
                            {"all_have_it_p50_ms", percentileMs(all, 0.5)},
                            {"all_have_it_p99_ms", percentileMs(all, 0.99)},
                            {"delivery_p50_ms", percentileMs(each, 0.5)},
                            {"delivery_p99_ms", percentileMs(each, 0.99)}};
    }
    result["refused_before_restart"] = log.refusals();

    if (layout.instances < 2 || o.restartWriters <= 0) {
        finish(servers, result);
    }

    // Restart of the last instance under writes through every instance.
    const int victim = layout.instances - 1;
    net::io_context io(1);
    auto guard = net::make_work_guard(io);
    std::thread ioThread([&io] { io.run(); });
    std::mt19937_64 retryRandom(12);
    std::vector<CountingWriter> writers;
    for (int w = 0; w < o.restartWriters; ++w) {
        const int stream = victim + w * layout.instances;
        if (stream >= layout.streams) {
            break;
        }
        const auto& account = accounts[static_cast<std::size_t>(layout.accountOf(stream))];
        CountingWriter writer;
        writer.writer = std::make_shared<NodeWriter>(
            io, endpoints[static_cast<std::size_t>(w % layout.instances)],
            sourceAddress(writerAddress + 1 + w), account.token, retryRandom);
        writer.path = "backups/" + account.uid + "/" + layout.nodeOf(stream);
        writer.stream = stream;
        writers.push_back(std::move(writer));
    }
    std::atomic<bool> stop{false};
    std::function<void(std::size_t)> writeNext = [&](std::size_t w) {
        auto& writer = writers[w];
        if (stop) {
            writer.busy = false;
            return;
        }
        writer.busy = true;
        const int value = writer.acked + 1;
        const auto sent = nowNs();
        writer.writer->put(writer.path, Json{{"seq", value}, {"t", sent}}.dump(),
                           [&, w, value, sent](int status) {
                               if (status == 200) {
                                   writers[w].acked = value;
                                   writers[w].acknowledgedIn.emplace_back(sent, nowNs() - sent);
                               } else {
                                   ++writers[w].errors;
                               }
                               writeNext(w);
                           });
    };
    onIo(io, [&] {
        for (std::size_t w = 0; w < writers.size(); ++w) {
            writeNext(w);
        }
        return 0;
    });
    // Write → event while the writers write without pause, on the streams whose writer goes
    // through another instance.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    auto acknowledgedSoFar = [&] {
        return onIo(io, [&] {
            long sum = 0;
            for (const auto& writer : writers) {
                sum += writer.acked;
            }
            return sum;
        });
    };
    log.clearDeliveries();
    const long ackedBeforeLoaded = acknowledgedSoFar();
    const auto loadedFrom = nowNs();
    std::this_thread::sleep_for(std::chrono::milliseconds(o.loadedMs));
    const auto loadedUntil = nowNs();
    const double loadedWritesPerSecond =
        static_cast<double>(acknowledgedSoFar() - ackedBeforeLoaded) * 1000 /
        msBetween(loadedFrom, loadedUntil);
    const auto loadedAcknowledgedIn = onIo(io, [&] {
        std::vector<std::int64_t> out;
        for (const auto& writer : writers) {
            for (const auto& [sent, took] : writer.acknowledgedIn) {
                if (sent >= loadedFrom && sent < loadedUntil) {
                    out.push_back(took);
                }
            }
        }
        return out;
    });
    std::map<int, bool> crossing;
    for (std::size_t w = 0; w < writers.size(); ++w) {
        crossing[writers[w].stream] = static_cast<int>(w) % layout.instances != victim;
    }
    const auto loaded = log.latencies([&](int stream) {
        const auto it = crossing.find(stream);
        return it != crossing.end() && it->second;
    });
    result["cross_instance_under_writes"] = {
        {"writers", writers.size()},
        {"seconds", static_cast<double>(o.loadedMs) / 1000},
        {"writes_per_second", loadedWritesPerSecond},
        {"events", loaded.size()},
        {"event_p50_ms", percentileMs(loaded, 0.5)},
        {"event_p99_ms", percentileMs(loaded, 0.99)},
        {"event_max_ms", percentileMs(loaded, 1.0)},
        {"acknowledged_p50_ms", percentileMs(loadedAcknowledgedIn, 0.5)},
        {"acknowledged_p99_ms", percentileMs(loadedAcknowledgedIn, 0.99)}};
    const auto endedBefore = log.endedByInstance();
    const auto killedAt = onIo(io, [&] {
        for (auto& writer : writers) {
            writer.ackedBeforeKill = writer.acked;
        }
        servers[static_cast<std::size_t>(victim)]->killHard();
        return nowNs();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(o.downMs));
    const auto restartAt = nowNs();
    const double restartListenMs = std::chrono::duration<double, std::milli>(
                                       servers[static_cast<std::size_t>(victim)]->start())
                                       .count();
    const int victimStreams = (layout.total() - victim + layout.instances - 1) / layout.instances;
    const bool allBack = log.waitForBack(victim, killedAt, std::chrono::minutes(5));
    const auto [back, lastBack] = log.backSince(victim, killedAt);
    auto backTimes = log.backTimes(victim, restartAt);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    stop = true;
    const bool writersDone = waitUntil(
        [&] {
            return onIo(io, [&] {
                return std::none_of(writers.begin(), writers.end(),
                                    [](const CountingWriter& w) { return w.busy; });
            });
        },
        std::chrono::minutes(2));

    // Every acknowledged write is served by every instance, and no stream of the restarted
    // instance came back with a state older than what was acknowledged before the kill.
    int checked = 0, missing = 0, olderFirstPut = 0, writeErrors = 0;
    long acknowledged = 0;
    for (const auto& writer : writers) {
        acknowledged += writer.acked;
        writeErrors += writer.errors;
        if (log.backSeq(writer.stream) < writer.ackedBeforeKill) {
            ++olderFirstPut;
        }
        for (std::size_t i = 0; i < clients.size(); ++i) {
            const auto& account =
                accounts[static_cast<std::size_t>(layout.accountOf(writer.stream))];
            BlockingHttp reader(blockingIo, endpoints[i], sourceAddress(writerAddress));
            const auto [status, body] =
                reader.request("GET", "/db/" + writer.path + ".json", "", account.token);
            ++checked;
            const Json value = status == 200 ? Json::parse(body) : Json();
            if (!value.is_object() || value.value("seq", -1) < writer.acked) {
                ++missing;
            }
        }
    }
    const auto endedAfter = log.endedByInstance();
    long endedElsewhere = 0;
    for (const auto& [instance, count] : endedAfter) {
        if (instance != victim) {
            endedElsewhere += count - (endedBefore.count(instance) ? endedBefore.at(instance) : 0);
        }
    }
    int writerRetries = 0;
    for (const auto& writer : writers) {
        writerRetries += writer.writer->retries();
    }
    result["restart"] = {{"instance_streams", victimStreams},
                         {"down_ms", o.downMs},
                         {"listen_ms", restartListenMs},
                         {"all_back", allBack},
                         {"back", back},
                         {"all_back_after_restart_ms", msBetween(restartAt, lastBack)},
                         {"back_p50_after_restart_ms", percentileMs(backTimes, 0.5)},
                         {"streams_of_other_instances_ended", endedElsewhere},
                         {"writers", writers.size()},
                         {"writers_done", writersDone},
                         {"writes_acknowledged", acknowledged},
                         {"writer_retries", writerRetries},
                         {"write_errors", writeErrors},
                         {"first_put_older_than_acknowledged", olderFirstPut},
                         {"reads_checked", checked},
                         {"acknowledged_write_missing", missing}};
    result["refused"] = log.refusals();
    finish(servers, result);
}

std::vector<unsigned short> parsePorts(const std::string& text) {
    std::vector<unsigned short> out;
    std::istringstream in(text);
    for (std::string part; std::getline(in, part, ',');) {
        out.push_back(static_cast<unsigned short>(std::stoi(part)));
    }
    return out;
}

} // namespace

int main(int argc, char** argv) {
    Options o;
    auto& l = o.layout;
    const CommandLine line{{{"--streams", &l.streams},
                            {"--fanout", &l.fanout},
                            {"--streams-per-user", &l.streamsPerUser},
                            {"--holders", &l.holders},
                            {"--per-address", &l.perAddress},
                            {"--holder", &o.holder},
                            {"--writes", &o.writes},
                            {"--fanout-writes", &o.fanoutWrites},
                            {"--restart-writers", &o.restartWriters},
                            {"--down-ms", &o.downMs},
                            {"--loaded-ms", &o.loadedMs}},
                           {{"--role", [&](const std::string& v) { o.role = v; }},
                            {"--ports", [&](const std::string& v) { o.ports = parsePorts(v); }},
                            {"--accounts", [&](const std::string& v) { o.accountsFile = v; }}},
                           &o.serverCommand};
    if (!line.parse(argc, argv)) {
        return 2;
    }
    l.instances = static_cast<int>(o.ports.size());
    try {
        if (o.ports.empty()) {
            throw std::runtime_error("--ports names no instance");
        }
        if (o.role == "holder") {
            runHolder(o);
        }
        if (o.serverCommand.empty()) {
            throw std::runtime_error("the servers' command goes after --");
        }
        runCoordinator(o);
    } catch (const std::exception& e) {
        std::cerr << "kestrova-bench-cluster: " << e.what() << "\n";
        std::_Exit(1);
    }
}
