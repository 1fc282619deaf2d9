// The --store option: which addresses the server takes, and that a password never rides on the
// command line.
#include "ServerConfig.h"

#include <gtest/gtest.h>

namespace kestrova::server {
namespace {

std::optional<ServerConfig> parseStore(const std::string& url, std::string& error) {
    std::vector<std::string> args = {"kestrova-server", "--store", url};
    std::vector<char*> argv;
    for (auto& a : args) {
        argv.push_back(a.data());
    }
    return ServerConfig::parse(static_cast<int>(argv.size()), argv.data(), error);
}

TEST(ServerConfigTest, StoreTakesPostgresAddressesWithoutAPassword) {
    struct Case {
        std::string url;
        bool accepted;
        std::string errorPart;
    };
    const std::vector<Case> cases = {
        {"postgresql://kestrova@db.example:5432/kestrova", true, ""},
        {"postgres://kestrova@%2Fvar%2Frun%2Fpostgresql/kestrova", true, ""},
        {"postgresql://kestrova@db/kestrova?sslmode=verify-full&connect_timeout=5", true, ""},
        {"postgresql://kestrova:hunter2@db.example/kestrova", false, "password"},
        {"postgresql://kestrova@db.example/kestrova?password=hunter2", false, "password"},
        {"sqlite:///var/lib/kestrova.sqlite3", false, "postgresql://"},
        {"host=db user=kestrova", false, "postgresql://"},
        {"postgresql://kestrova@db/kestrova?nosuchoption=1", false, "nosuchoption"},
    };
    for (const auto& c : cases) {
        std::string error;
        const auto config = parseStore(c.url, error);
        EXPECT_EQ(config.has_value(), c.accepted) << c.url << ": " << error;
        if (config) {
            EXPECT_EQ(config->store, c.url);
        } else {
            EXPECT_NE(error.find(c.errorPart), std::string::npos) << error;
            EXPECT_EQ(error.find("hunter2"), std::string::npos) << "the password is repeated";
        }
    }
    std::string error;
    EXPECT_TRUE(ServerConfig::parse(1, std::vector<char*>{nullptr}.data(), error)->store.empty())
        << "SQLite in the data folder stays the default";
}

} // namespace
} // namespace kestrova::server
