#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace kestrova::bench {

// A kestrova-server the load generator starts, kills with SIGKILL and starts again on the same
// data folder. Its standard error goes to a file.
class ServerProcess {
public:
    ServerProcess(std::vector<std::string> command, std::string errorFile);
    ~ServerProcess();

    // Starts the server and waits for its listen line; returns how long that took.
    std::chrono::steady_clock::duration start();
    void killHard();
    int pid() const { return pid_; }
    // The server's resident memory in kB (-1 when unknown).
    long rssKb() const;

private:
    std::vector<std::string> command_;
    std::string errorFile_;
    int pid_ = 0;
};

long rssKbOf(int pid);

} // namespace kestrova::bench
