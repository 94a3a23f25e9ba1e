#pragma once
// Runs the varnel-cli binary as a process, for tests that compare it with a window or a search.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/testing.h"

namespace varnel::testing {

struct CliResult {
  int status = -1;
  std::string out, err;
};

// Runs varnel-cli with `args` in the directory `cwd`; its streams go to files beside `cwd`, or,
// with `closedStdout`, its standard output to a pipe nobody reads.
inline CliResult RunCli(const std::vector<std::string>& args, const std::filesystem::path& cwd,
                        bool closedStdout = false) {
  const std::filesystem::path outPath = cwd.parent_path() / (cwd.filename().string() + ".stdout");
  const std::filesystem::path errPath = cwd.parent_path() / (cwd.filename().string() + ".stderr");
  std::vector<char*> argv;
  std::string program = VARNEL_CLI;
  argv.push_back(program.data());
  std::vector<std::string> copies = args;
  for (std::string& a : copies)
    argv.push_back(a.data());
  argv.push_back(nullptr);

  int pipeEnds[2] = {-1, -1};
  if (closedStdout && pipe(pipeEnds) != 0) return {};
  if (closedStdout) close(pipeEnds[0]);
  pid_t pid = fork();
  if (pid == 0) {
    int out =
        closedStdout ? pipeEnds[1] : open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0 || err < 0 || chdir(cwd.c_str()) != 0) _exit(127);
    dup2(out, STDOUT_FILENO);
    dup2(err, STDERR_FILENO);
    execv(argv[0], argv.data());
    _exit(127);
  }
  if (closedStdout) close(pipeEnds[1]);
  CliResult result;
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return result;
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.out = ReadBytes(outPath);
  result.err = ReadBytes(errPath);
  return result;
}

}  // namespace varnel::testing
