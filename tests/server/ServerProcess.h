#pragma once

#include <string>
#include <vector>

namespace kestrova::test {

// A temporary folder, removed with everything in it when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// The store the protocol tests run against: empty for SQLite in the data folder (the default),
// or, when KESTROVA_TEST_STORE names a PostgreSQL server (postgresql://USER@HOST:PORT, no
// database), a new empty database on it for each call.
std::string newTestStore();
bool testingPostgres();

// Runs a program and returns what it wrote to standard output; throws unless it exits with 0.
std::string runProgram(const std::vector<std::string>& args);

// The real kestrova-server binary on a free loopback port with its own data folder. Without a
// --store among `extraArgs`, the store is newTestStore().
class ServerProcess {
public:
    explicit ServerProcess(std::string dataDir, std::vector<std::string> extraArgs = {});
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    unsigned short port() const { return port_; }
    bool running();
    // SIGKILL: no chance to flush anything.
    void kill();
    // SIGTERM and wait; returns the exit status.
    int terminate();
    // Starts again on the same data folder (a new port).
    void restart();
    // After kill() or terminate(): starts again on the same data folder and the same port, as a
    // restarted server looks to its clients.
    void startOnSamePort();
    const std::string& stderrFile() const { return stderrFile_; }
    // The --store URL it runs with, or empty for SQLite.
    const std::string& store() const { return store_; }

private:
    void start();
    int wait();

    std::string dataDir_;
    std::vector<std::string> extraArgs_;
    std::string store_;
    std::string stderrFile_;
    int pid_ = -1;
    unsigned short port_ = 0;
    unsigned short listenPort_ = 0;
};

} // namespace kestrova::test
