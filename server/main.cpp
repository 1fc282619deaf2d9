#include "KestrovaServer.h"

#include <cstdio>

int main(int argc, char** argv) {
    std::string error;
    const auto config = kestrova::server::ServerConfig::parse(argc, argv, error);
    if (!config) {
        std::fputs(error.c_str(), stderr);
        std::fputc('\n', stderr);
        return 2;
    }
    return kestrova::server::runServer(*config);
}
