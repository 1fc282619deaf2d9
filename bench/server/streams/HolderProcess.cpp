/*
 * Starts a child from command with its standard input and output on pipes, plus a thread that
 * hands each output line to onLine until the child's output closes. The destructor closes the
 * child's input, reaps the child and joins the thread, in that order, since the child only ends
 * once its input closes.
 */
#include "HolderProcess.h"

#include <cstdio>
#include <fcntl.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace kestrova::bench {

HolderProcess::HolderProcess(const std::vector<std::string>& command, LineHandler onLine) {
    int in[2], out[2];
    // O_CLOEXEC keeps these ends out of children exec'd later; the copies dup2 makes in the child
    // do not carry the flag.
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    pid_ = ::fork();
    if (pid_ < 0) {
        throw std::runtime_error("fork failed");
    }
    if (pid_ == 0) {
        ::dup2(in[0], STDIN_FILENO);
        ::dup2(out[1], STDOUT_FILENO);
        std::vector<char*> argv;
        for (const auto& part : command) {
            argv.push_back(const_cast<char*>(part.c_str()));
        }
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    toChild_ = in[1];
    fromChild_ = out[0];
    reader_ = std::thread([fd = fromChild_, onLine = std::move(onLine)] {
        FILE* file = ::fdopen(fd, "r");
        char* line = nullptr;
        std::size_t capacity = 0;
        for (ssize_t n; (n = ::getline(&line, &capacity, file)) > 0;) {
            // Drops the trailing newline, if any, from each line.
            onLine(std::string(line, static_cast<std::size_t>(n) - (line[n - 1] == '\n')));
        }
        std::free(line);
        std::fclose(file);
    });
}

HolderProcess::~HolderProcess() {
    ::close(toChild_);
    ::waitpid(pid_, nullptr, 0);
    reader_.join();
}

} // namespace kestrova::bench
