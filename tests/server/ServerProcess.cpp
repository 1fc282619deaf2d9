#include "ServerProcess.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace kestrova::test {

TempDir::TempDir() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "kestrova-test-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) {
        throw std::runtime_error("mkdtemp failed");
    }
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::string runProgram(const std::vector<std::string>& args) {
    int out[2];
    if (::pipe(out) != 0) {
        throw std::runtime_error("pipe failed");
    }
    const pid_t pid = ::fork();
    if (pid < 0) {
        throw std::runtime_error("fork failed");
    }
    if (pid == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::close(out[0]);
        std::vector<char*> argv;
        for (const auto& a : args) {
            argv.push_back(const_cast<char*>(a.c_str()));
        }
        argv.push_back(nullptr);
        ::execvp(argv[0], argv.data());
        std::_Exit(127);
    }
    ::close(out[1]);
    std::string output;
    char buffer[65536];
    ssize_t n = 0;
    while ((n = ::read(out[0], buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR)) {
        if (n > 0) {
            output.append(buffer, static_cast<std::size_t>(n));
        }
    }
    ::close(out[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        throw std::runtime_error(args.front() + " failed");
    }
    return output;
}

bool testingPostgres() {
    const char* base = std::getenv("KESTROVA_TEST_STORE");
    return base && *base;
}

std::string newTestStore() {
    if (!testingPostgres()) {
        return {};
    }
    static std::atomic<int> counter{0};
    std::string base = std::getenv("KESTROVA_TEST_STORE");
    while (!base.empty() && base.back() == '/') {
        base.pop_back();
    }
    const std::string name = "kt_" + std::to_string(::getpid()) + "_" + std::to_string(++counter);
    runProgram({"createdb", "--maintenance-db=" + base + "/postgres", name});
    return base + "/" + name;
}

ServerProcess::ServerProcess(std::string dataDir, std::vector<std::string> extraArgs)
    : dataDir_(std::move(dataDir))
    , extraArgs_(std::move(extraArgs)) {
    for (std::size_t i = 0; i + 1 < extraArgs_.size(); ++i) {
        if (extraArgs_[i] == "--store") {
            store_ = extraArgs_[i + 1];
        }
    }
    if (store_.empty()) {
        store_ = newTestStore();
        if (!store_.empty()) {
            extraArgs_.push_back("--store");
            extraArgs_.push_back(store_);
        }
    }
    stderrFile_ = dataDir_ + ".stderr";
    start();
}

ServerProcess::~ServerProcess() {
    if (pid_ > 0) {
        terminate();
    }
    ::unlink(stderrFile_.c_str());
}

void ServerProcess::start() {
    int out[2];
    if (::pipe(out) != 0) {
        throw std::runtime_error("pipe failed");
    }
    const std::string listen = "127.0.0.1:" + std::to_string(listenPort_);
    std::vector<std::string> args = {KESTROVA_SERVER_BINARY, "--listen", listen, "--data",
                                     dataDir_};
    args.insert(args.end(), extraArgs_.begin(), extraArgs_.end());
    const pid_t pid = ::fork();
    if (pid < 0) {
        throw std::runtime_error("fork failed");
    }
    if (pid == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        const int err = ::open(stderrFile_.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        if (err >= 0) {
            ::dup2(err, STDERR_FILENO);
        }
        ::close(out[0]);
        std::vector<char*> argv;
        for (auto& a : args) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        std::_Exit(127);
    }
    ::close(out[1]);
    pid_ = pid;
    // The first line names the port: "kestrova-server listening on 127.0.0.1:PORT".
    std::string line;
    char c = 0;
    while (true) {
        pollfd p{out[0], POLLIN, 0};
        if (::poll(&p, 1, 20000) <= 0 || ::read(out[0], &c, 1) != 1) {
            ::close(out[0]);
            throw std::runtime_error("kestrova-server did not start; see " + stderrFile_);
        }
        if (c == '\n') {
            break;
        }
        line += c;
    }
    ::close(out[0]);
    const auto colon = line.rfind(':');
    if (line.rfind("kestrova-server listening on ", 0) != 0 || colon == std::string::npos) {
        throw std::runtime_error("unexpected first line: " + line);
    }
    port_ = static_cast<unsigned short>(std::stoi(line.substr(colon + 1)));
}

bool ServerProcess::running() {
    if (pid_ <= 0) {
        return false;
    }
    int status = 0;
    return ::waitpid(pid_, &status, WNOHANG) == 0;
}

int ServerProcess::wait() {
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    return status;
}

void ServerProcess::kill() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        wait();
    }
}

int ServerProcess::terminate() {
    if (pid_ <= 0) {
        return -1;
    }
    ::kill(pid_, SIGTERM);
    return wait();
}

void ServerProcess::restart() {
    if (pid_ > 0) {
        terminate();
    }
    start();
}

void ServerProcess::startOnSamePort() {
    listenPort_ = port_;
    start();
    listenPort_ = 0;
}

} // namespace kestrova::test
