#pragma once

#include <functional>
#include <iostream>
#include <map>
#include <string>
#include <vector>

// The load generators' command line: "--name value" pairs, then "--" and the servers' command.
struct CommandLine {
    std::map<std::string, int*> numbers;
    std::map<std::string, std::function<void(const std::string&)>> texts;
    std::vector<std::string>* serverCommand = nullptr;

    // False, after saying why on stderr, for a flag without a value or one nobody takes.
    bool parse(int argc, char** argv) const {
        for (int i = 1; i < argc; ++i) {
            const std::string flag = argv[i];
            if (flag == "--" && serverCommand) {
                serverCommand->assign(argv + i + 1, argv + argc);
                return true;
            }
            if (i + 1 >= argc) {
                std::cerr << "missing value for " << flag << "\n";
                return false;
            }
            const std::string value = argv[++i];
            if (const auto number = numbers.find(flag); number != numbers.end()) {
                *number->second = std::stoi(value);
            } else if (const auto text = texts.find(flag); text != texts.end()) {
                text->second(value);
            } else {
                std::cerr << "unknown option " << flag << "\n";
                return false;
            }
        }
        return true;
    }
};
