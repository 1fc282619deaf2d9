// Photo object names as the storage requests carry them: a name the store accepts is a plain
// relative path of clean segments, only its owner may write it, and it is never served as
// anything but a photo type or plain bytes.
#include "ServiceError.h"
#include "fuzz/FuzzCheck.h"
#include "rules/RulesTable.h"
#include "storage/ObjectStore.h"
#include "tree/Path.h"

#include <cstdint>

using namespace kestrova::server;

namespace {

class NoAccounts : public AccountDirectory {
public:
    bool hasEmail(const std::string&, std::string_view) const override { return false; }
    bool exists(const std::string&) const override { return true; }
};

void checkName(const std::string& name, const RulesTable& rules) {
    std::vector<std::string> segments;
    try {
        segments = ObjectStore::validateName(name);
    } catch (const ServiceError& e) {
        FUZZ_CHECK(e.status == 400);
        return;
    }
    FUZZ_CHECK(!segments.empty());
    FUZZ_CHECK(name.size() <= ObjectStore::maxNameBytes);
    FUZZ_CHECK(isValidUtf8(name));
    std::string joined;
    for (const std::string& segment : segments) {
        FUZZ_CHECK(!segment.empty() && segment != "." && segment != "..");
        for (const char ch : segment) {
            const auto c = static_cast<unsigned char>(ch);
            FUZZ_CHECK(ch != '/' && ch != '\\' && c >= 0x20 && c != 0x7F);
        }
        joined += (joined.empty() ? "" : "/") + segment;
    }
    FUZZ_CHECK(joined == name);

    // Only the user whose folder the name lies in may write it.
    const Principal owner{"u1"};
    if (rules.canWriteObject(owner, segments).allowed) {
        FUZZ_CHECK(segments.size() >= 2 && segments[0] == "shared" && segments[1] == "u1");
    }
    FUZZ_CHECK(!rules.canWriteObject(Principal{}, segments).allowed);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const NoAccounts accounts;
    static const RulesTable rules(accounts);
    const std::string input(reinterpret_cast<const char*>(data), size);

    // As the upload's "name" parameter and as the path of a read or delete (percent-encoded).
    checkName(input, rules);
    std::string decoded;
    if (percentDecode(input, decoded)) {
        checkName(decoded, rules);
    }

    // The first line is the declared type, the rest the name.
    const std::size_t newline = input.find('\n');
    const std::string declared = input.substr(0, newline);
    const std::string name = newline == std::string::npos ? "" : input.substr(newline + 1);
    const std::string served = ObjectStore::servedContentType(declared, name);
    FUZZ_CHECK(served == "image/jpeg" || served == "image/png" || served == "image/gif" ||
               served == "image/webp" || served == "image/heic" || served == "image/heif" ||
               served == "application/octet-stream");
    return 0;
}
