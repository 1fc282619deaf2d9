/*
 * Runs the server as a child process. start forks and execs the command with standard output on a
 * pipe and standard error appended to the error file, then blocks until the first output line and
 * checks that it mentions listening. killHard sends SIGKILL and reaps the child, and the
 * destructor does the same for a child still running; pid_ is 0 whenever none is.
 */
#include "ServerProcess.h"

#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace kestrova::bench {

long rssKbOf(int pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        // A line such as "VmRSS:    1234 kB" gives 1234: std::stol skips the spaces after the
        // six-character prefix and stops at " kB".
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::stol(line.substr(6));
        }
    }
    return -1;
}

ServerProcess::ServerProcess(std::vector<std::string> command, std::string errorFile)
    : command_(std::move(command))
    , errorFile_(std::move(errorFile)) {}

ServerProcess::~ServerProcess() {
    if (pid_ > 0) {
        killHard();
    }
}

std::chrono::steady_clock::duration ServerProcess::start() {
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    const auto started = std::chrono::steady_clock::now();
    pid_ = ::fork();
    if (pid_ == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        const int err = ::open(errorFile_.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        if (err >= 0) {
            ::dup2(err, STDERR_FILENO);
        }
        std::vector<char*> argv;
        for (auto& part : command_) {
            argv.push_back(part.data());
        }
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    std::string line;
    char c = 0;
    // With the parent's write end closed, read returns 0 once the child exits, so a server that
    // dies before printing its line ends the loop instead of blocking.
    while (::read(out[0], &c, 1) == 1 && c != '\n') {
        line += c;
    }
    ::close(out[0]); // the server prints nothing more there, and ignores SIGPIPE
    if (line.find("listening") == std::string::npos) {
        throw std::runtime_error("the server did not start: " + line);
    }
    return std::chrono::steady_clock::now() - started;
}

void ServerProcess::killHard() {
    if (pid_ <= 0) {
        return; // not running: never signal a process group
    }
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = 0;
}

long ServerProcess::rssKb() const {
    return rssKbOf(pid_);
}

} // namespace kestrova::bench
