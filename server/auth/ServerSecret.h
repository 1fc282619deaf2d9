#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace kestrova::server {

using Key256 = std::array<std::uint8_t, 32>;

// The random 256-bit secret of this installation, made on first start in the data folder with
// mode 0600. Separate keys for each use are derived from it.
class ServerSecret {
public:
    static ServerSecret loadOrCreate(const std::string& dataDir);

    Key256 derive(std::string_view purpose) const;

private:
    explicit ServerSecret(const Key256& secret) : secret_(secret) {}
    Key256 secret_;
};

// HMAC-SHA256 of `data` under `key`.
Key256 hmacSha256(const Key256& key, std::string_view data);
std::string toHex(const std::uint8_t* data, std::size_t size);
std::string base64Url(std::string_view bytes);
bool fromBase64Url(std::string_view text, std::string& bytes);

} // namespace kestrova::server
