#include "KestrovaServer.h"

#include "auth/AccountStore.h"
#include "auth/AuthService.h"
#include "auth/ServerSecret.h"
#include "http/ApiRouter.h"
#include "http/HttpServer.h"
#include "rules/RulesTable.h"
#include "storage/CommitQueue.h"
#include "storage/ObjectStore.h"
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
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
}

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

} // namespace

int runServer(const ServerConfig& config) {
    if (sodium_init() < 0) {
        std::fprintf(stderr, "kestrova-server: cannot initialise libsodium\n");
        return 1;
    }
    setLogLevel(config.logLevel);
    std::signal(SIGPIPE, SIG_IGN);
    raiseFileLimit();
    if (!makeDirectories(config.dataDir)) {
        std::fprintf(stderr, "kestrova-server: cannot create the data folder %s\n",
                     config.dataDir.c_str());
        return 1;
    }
    const int lockFd = lockDataDir(config.dataDir);
    if (lockFd < 0) {
        std::fprintf(stderr, "kestrova-server: the data folder %s is in use by another server\n",
                     config.dataDir.c_str());
        return 1;
    }
    try {
        SqliteDatabase db(config.dataDir + "/kestrova.sqlite3");
        const ServerSecret secret = ServerSecret::loadOrCreate(config.dataDir);
        AccountStore accounts(db, secret);
        const RulesTable rules(accounts);
        CommitQueue commits(db);
        TreeService tree(db, commits, rules);
        ObjectStore objects(db, commits, config.dataDir + "/objects", config.storageQuotaBytes);
        commits.start();
        AuthService auth(accounts, commits, tree, secret, config.auth);
        ApiRouter router(tree, auth, objects, rules);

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
            drain.async_wait([&](boost::system::error_code) { io.stop(); });
        });

        std::vector<std::thread> pool;
        for (unsigned i = 1; i < threads; ++i) {
            pool.emplace_back([&io] { io.run(); });
        }
        io.run();
        for (auto& t : pool) {
            t.join();
        }
        auth.stop();
        commits.stop();
        db.exec("PRAGMA wal_checkpoint(TRUNCATE)");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kestrova-server: %s\n", e.what());
        ::close(lockFd);
        return 1;
    }
    ::close(lockFd);
    return 0;
}

} // namespace kestrova::server
