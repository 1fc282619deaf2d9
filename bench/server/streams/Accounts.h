#pragma once

#include <boost/asio/ip/tcp.hpp>

#include <memory>
#include <string>
#include <vector>

namespace kestrova::bench {

struct Account {
    std::string uid;
    std::string token;
};

// Makes `count` accounts through `server`, from addresses of their own, at most 16 from each:
// the server lets one address start 20 sign-ups in 15 minutes.
std::vector<Account> signUp(const boost::asio::ip::tcp::endpoint& server, int count);

// The request that opens an event stream on /backups/<uid>/<node>.
std::shared_ptr<const std::string> streamRequest(const Account& account, const std::string& node);

} // namespace kestrova::bench
