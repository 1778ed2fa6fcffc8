// Runs a program to its end with a given environment and collects its output and exit code.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace qv::test {

struct ProgramResult {
  int exitCode = -1;
  std::string out;
  std::string err;
};

// Called with the program's process id and its output so far whenever more has arrived.
using OutputWatch = std::function<void(int pid, const std::string& out)>;

// env entries are added to (or replace those of) the current environment; with
// inheritEnvironment false they are the program's whole environment.
ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                         const std::map<std::string, std::string>& env = {},
                         bool inheritEnvironment = true, const OutputWatch& watch = {});

}  // namespace qv::test
