// The test OpenID provider as a program, for trying the sign-in by hand (a real window under
// Xvfb, the CLI): prints its issuer address, writes the server's configuration naming it to the
// file given as the first argument, and runs until its standard input closes.
#include "TestOpenIdProvider.h"

#include <cstdio>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
    kestrova::test::TestOpenIdProvider provider;
    if (argc > 1) {
        provider.writeServerConfig(argv[1]);
    }
    std::printf("%s %s\n", provider.issuer().c_str(), kestrova::test::TestOpenIdProvider::clientId);
    std::fflush(stdout);
    std::string line;
    while (std::getline(std::cin, line)) {
    }
    return 0;
}
