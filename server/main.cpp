#include "KestrovaServer.h"

#include <cstdio>
#include <string_view>

int main(int argc, char** argv) {
    // Asked for, help and version go to standard output with success, as packaging tools expect.
    if (argc == 2 && (std::string_view(argv[1]) == "--help" || std::string_view(argv[1]) == "-h")) {
        std::fputs(kestrova::server::ServerConfig::usage(), stdout);
        return 0;
    }
    if (argc == 2 && std::string_view(argv[1]) == "--version") {
        std::puts("kestrova-server " KESTROVA_VERSION);
        return 0;
    }
    std::string error;
    const auto config = kestrova::server::ServerConfig::parse(argc, argv, error);
    if (!config) {
        std::fputs(error.c_str(), stderr);
        std::fputc('\n', stderr);
        return 2;
    }
    return kestrova::server::runServer(*config);
}
