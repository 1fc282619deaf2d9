/*
 * Creates benchmark accounts by posting sign-ups from four threads that share one atomic index,
 * each thread filling only the slots it draws. The first failure records its message and ends all
 * threads, and the message is rethrown once they have joined. streamRequest builds the raw request
 * text that opens an event stream on one of an account's nodes.
 */
#include "Accounts.h"

#include "BlockingHttp.h"
#include "Timing.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace kestrova::bench {

namespace net = boost::asio;
using Json = nlohmann::json;

std::vector<Account> signUp(const net::ip::tcp::endpoint& server, int count) {
    std::vector<Account> accounts(static_cast<std::size_t>(count));
    std::atomic<int> next{0};
    std::vector<std::thread> threads;
    std::mutex errorMutex;
    std::string error;
    // A nanosecond suffix makes every run's emails differ, so a rerun against the same database
    // signs up new accounts.
    const std::string run = std::to_string(nowNs());
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            net::io_context io;
            // next++ hands each index to exactly one thread, and a thread stops once the index it
            // draws reaches count.
            for (int i; (i = next++) < count;) {
                try {
                    // Accounts 0–15 connect from sourceAddress(60000), 16–31 from 60001, and so
                    // on. Each account uses a connection of its own.
                    BlockingHttp client(io, server, sourceAddress(60000 + i / 16));
                    const auto [status, body] = client.request(
                        "POST", "/auth/v1/accounts:signUp",
                        Json{{"email", "load" + std::to_string(i) + "-" + run + "@example.org"},
                             {"password", "bench-password-1"}}
                            .dump());
                    if (status != 200) {
                        throw std::runtime_error("sign-up answered " + std::to_string(status) +
                                                 ": " + body);
                    }
                    const Json j = Json::parse(body);
                    // Each index belongs to one thread, so writing its slot needs no lock.
                    accounts[static_cast<std::size_t>(i)] = {j["localId"], j["idToken"]};
                } catch (const std::exception& e) {
                    std::lock_guard lock(errorMutex);
                    error = e.what();
                    // Raising next to count makes every thread's next draw end its loop. Only the
                    // last error written survives.
                    next = count;
                }
            }
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    if (!error.empty()) {
        throw std::runtime_error(error);
    }
    return accounts;
}

// The request carries the token as a Bearer header and asks for text/event-stream. It has no body
// and no Content-Length.
std::shared_ptr<const std::string> streamRequest(const Account& account, const std::string& node) {
    return std::make_shared<const std::string>(
        "GET /db/backups/" + account.uid + "/" + node +
        ".json HTTP/1.1\r\nHost: bench\r\nAccept: text/event-stream\r\nAuthorization: Bearer " +
        account.token + "\r\n\r\n");
}

} // namespace kestrova::bench
