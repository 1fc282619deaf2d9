#pragma once

#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace kestrova::bench {

// A child process of the load generator that holds a share of the streams (StreamHolder) and
// reports on its standard output; each line goes to `onLine` on a thread of its own. The child
// ends when its standard input closes, so it never outlives the load generator.
class HolderProcess {
public:
    using LineHandler = std::function<void(const std::string& line)>;

    HolderProcess(const std::vector<std::string>& command, LineHandler onLine);
    ~HolderProcess();
    HolderProcess(const HolderProcess&) = delete;
    HolderProcess& operator=(const HolderProcess&) = delete;

    int pid() const { return pid_; }

private:
    int pid_ = 0;
    int toChild_ = -1;
    int fromChild_ = -1;
    std::thread reader_;
};

} // namespace kestrova::bench
