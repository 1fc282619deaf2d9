/*
 * Starts the server process. It prepares the process, then creates and locks the data folder and
 * loads the secret. It opens SQLite, or PostgreSQL with a change feed when a store is configured.
 * It builds the account, rule, commit, tree, object and auth services on that database, then
 * serves HTTP on a Boost.Asio thread pool until SIGINT or SIGTERM.
 */
#include "KestrovaServer.h"

#include "auth/AccountStore.h"
#include "auth/AuthService.h"
#include "auth/ServerSecret.h"
#include "http/ApiRouter.h"
#include "http/HttpServer.h"
#include "rules/RulesTable.h"
#include "storage/ChangeFeed.h"
#include "storage/CommitQueue.h"
#include "storage/ObjectStore.h"
#include "storage/PostgresDatabase.h"
#include "storage/SqliteDatabase.h"
#include "tree/TreeService.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <sodium.h>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace kestrova::server {

namespace net = boost::asio;

namespace {

// Creates each prefix in turn ("a/b/c": "a", "a/b", "a/b/c") as owner-only folders, tolerating
// existing ones. It then checks that the full path is a directory.
bool makeDirectories(const std::string& path) {
    std::string partial;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t slash = path.find('/', start);
        if (slash == std::string::npos) {
            slash = path.size();
        }
        partial = path.substr(0, slash);
        if (!partial.empty() && ::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) {
            return false;
        }
        start = slash + 1;
    }
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// One server per data folder: a second one would break the single-writer guarantees.
int lockDataDir(const std::string& dir) {
    // A non-blocking exclusive flock on this file marks the folder as taken. The descriptor must
    // stay open while the server runs, since closing it releases the lock.
    const std::string file = dir + "/lock";
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (fd >= 0) {
            ::close(fd);
        }
        return -1;
    }
    return fd;
}

void raiseFileLimit() {
    rlimit limit{};
    // Lifts the soft open-file limit to the hard one, since every connection takes a descriptor; a
    // failure leaves the old limit.
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
}

// A literal IP address is used as is; otherwise the host name is resolved and the first result is
// taken.
net::ip::tcp::endpoint resolveListen(net::io_context& io, const std::string& host,
                                     unsigned short port) {
    boost::system::error_code ec;
    const auto address = net::ip::make_address(host, ec);
    if (!ec) {
        return {address, port};
    }
    net::ip::tcp::resolver resolver(io);
    const auto results = resolver.resolve(host, std::to_string(port));
    return results.begin()->endpoint();
}

// Every instance that shares a database must hold the same secret, or tokens signed by one
// would fail on another and sealed addresses would not open. The database keeps a fingerprint
// derived from the secret (never the secret), set by the first instance.
void checkSharedSecret(Database& db, const ServerSecret& secret) {
    // The first instance's hex fingerprint wins the insert. The read-back then fails startup when
    // this instance's differs or no row exists.
    const Key256 mark = secret.derive("installation fingerprint");
    const std::string fingerprint = toHex(mark.data(), mark.size());
    db.prepare("INSERT INTO settings (name, value) VALUES ('secret_fingerprint', ?1) "
               "ON CONFLICT (name) DO NOTHING")
        ->bind(1, fingerprint)
        .run();
    const auto stored = db.prepare("SELECT value FROM settings WHERE name = 'secret_fingerprint'");
    if (!stored->step() || stored->columnText(0) != fingerprint) {
        throw std::runtime_error("this instance's secret.key differs from the one the database "
                                 "was first used with; give every instance the same secret.key");
    }
}

} // namespace

int runServer(const ServerConfig& config) {
    // libsodium must be initialised before any use of it, including loading the secret.
    if (sodium_init() < 0) {
        std::fprintf(stderr, "kestrova-server: cannot initialise libsodium\n");
        return 1;
    }
    setLogLevel(config.logLevel);
    // A write to a closed socket then returns an error instead of ending the process.
    std::signal(SIGPIPE, SIG_IGN);
    raiseFileLimit();
    if (!makeDirectories(config.dataDir)) {
        std::fprintf(stderr, "kestrova-server: cannot create the data folder %s\n",
                     config.dataDir.c_str());
        return 1;
    }
    // With PostgreSQL several instances share the data folder (photos, secret) by design.
    const bool shared = !config.store.empty();
    // -2 means no lock was taken: it is not a failure (-1) and is never closed, since only values
    // of zero or more are.
    const int lockFd = shared ? -2 : lockDataDir(config.dataDir);
    if (lockFd == -1) {
        std::fprintf(stderr, "kestrova-server: the data folder %s is in use by another server\n",
                     config.dataDir.c_str());
        return 1;
    }
    try {
        const ServerSecret secret = ServerSecret::loadOrCreate(config.dataDir);
        std::unique_ptr<Database> db;
        std::unique_ptr<ChangeFeed> feed;
        if (shared) {
            auto postgres = std::make_unique<PostgresDatabase>(config.store);
            postgres->migrate();
            checkSharedSecret(*postgres, secret);
            feed = std::make_unique<ChangeFeed>(*postgres, config.store);
            db = std::move(postgres);
            logLine(LogLevel::Info, "storage: PostgreSQL, shared with other instances");
        } else {
            db = std::make_unique<SqliteDatabase>(config.dataDir + "/kestrova.sqlite3");
        }
        // The stores load what they hold in memory from one snapshot; the feed applies
        // everything committed after it.
        if (feed) {
            feed->beginSnapshot();
        }
        AccountStore accounts(*db, secret, feed.get());
        const RulesTable rules(accounts);
        CommitQueue commits(*db);
        TreeService tree(*db, commits, rules, feed.get());
        ObjectStore objects(*db, commits, config.dataDir + "/objects", config.storageQuotaBytes,
                            feed.get());
        AuthService auth(accounts, commits, tree, secret, config.auth, feed.get());
        // The feed's thread calls into the stores: it ends before they go, also on an error.
        struct FeedStop {
            ChangeFeed* feed;
            // As a local declared after the stores, it runs before their destructors on every exit
            // from the try block.
            ~FeedStop() {
                if (feed) {
                    feed->stop();
                }
            }
        } feedStop{feed.get()};
        if (feed) {
            // The snapshot ends only after every store has loaded from it. The commit queue is
            // gated on the feed before either starts.
            feed->endSnapshot();
            commits.setGate(feed.get());
            feed->start();
        }
        commits.start();
        ApiRouter router(tree, auth, objects, rules);

        // Zero in the config means one thread per hardware thread, and never fewer than one.
        const unsigned threads =
            config.threads ? config.threads : std::max(1u, std::thread::hardware_concurrency());
        net::io_context io(static_cast<int>(threads));
        HttpServer server(io, resolveListen(io, config.host, config.port), router, tree,
                          config.http);
        server.start();
        const auto endpoint = server.localEndpoint();
        std::printf("kestrova-server listening on %s:%u\n", endpoint.address().to_string().c_str(),
                    static_cast<unsigned>(endpoint.port()));
        std::fflush(stdout);

        net::signal_set signals(io, SIGINT, SIGTERM);
        net::steady_timer drain(io);
        signals.async_wait([&](boost::system::error_code ec, int) {
            if (ec) {
                return;
            }
            logLine(LogLevel::Info, "shutting down");
            server.stop();
            tree.closeAllStreams();
            auth.stop();
            commits.stop(); // runs and commits every write already accepted
            // Leave a moment for the answers of those writes to go out.
            drain.expires_after(std::chrono::milliseconds(200));
            // io.stop makes every run() return, ending the pool threads and the main one.
            drain.async_wait([&](boost::system::error_code) { io.stop(); });
        });

        std::vector<std::thread> pool;
        // The calling thread is the last of `threads`, so the pool starts at 1.
        for (unsigned i = 1; i < threads; ++i) {
            pool.emplace_back([&io] { io.run(); });
        }
        io.run();
        for (auto& t : pool) {
            t.join();
        }
        // These stops repeat the handler's, for when io.run returned without a signal.
        auth.stop();
        commits.stop();
        if (feed) {
            feed->stop();
        } else {
            // SQLite folds its write-ahead log into the database file and truncates the log.
            db->exec("PRAGMA wal_checkpoint(TRUNCATE)");
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kestrova-server: %s\n", e.what());
        if (lockFd >= 0) {
            ::close(lockFd);
        }
        return 1;
    }
    if (lockFd >= 0) {
        ::close(lockFd);
    }
    return 0;
}

} // namespace kestrova::server
