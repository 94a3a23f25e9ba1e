#pragma once
// Runs the varnel-cli binary as a process, for tests that compare it with a window or a search.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/testing.h"

namespace varnel::testing {

struct CliResult {
  int status = -1;  // the exit status; -1 when a signal ended the process
  int signal = 0;   // the signal that ended it
  std::string out, err;
};

// Where varnel-cli's standard output goes: a file beside its directory, a pipe nobody reads,
// nowhere (closed), or a full device.
enum class CliStdout { File, UnreadPipe, Closed, Full };

struct CliOptions {
  CliStdout out = CliStdout::File;
  rlim_t fileSizeLimit = RLIM_INFINITY;  // bytes a file may grow to
};

// Starts varnel-cli with `args` in the directory `cwd`; its streams go to files beside `cwd`
// unless `options` says otherwise. FinishCli waits for it.
inline pid_t StartCli(const std::vector<std::string>& args, const std::filesystem::path& cwd,
                      CliOptions options = {}) {
  const std::filesystem::path outPath = cwd.parent_path() / (cwd.filename().string() + ".stdout");
  const std::filesystem::path errPath = cwd.parent_path() / (cwd.filename().string() + ".stderr");
  std::vector<char*> argv;
  std::string program = VARNEL_CLI;
  argv.push_back(program.data());
  std::vector<std::string> copies = args;
  for (std::string& a : copies)
    argv.push_back(a.data());
  argv.push_back(nullptr);
  WriteBytes(outPath, "");

  int pipeEnds[2] = {-1, -1};
  const bool pipe = options.out == CliStdout::UnreadPipe;
  if (pipe && ::pipe(pipeEnds) != 0) return -1;
  if (pipe) close(pipeEnds[0]);
  pid_t pid = fork();
  if (pid == 0) {
    int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (err < 0 || chdir(cwd.c_str()) != 0) _exit(127);
    dup2(err, STDERR_FILENO);
    close(err);
    switch (options.out) {
      case CliStdout::File:
        dup2(open(outPath.c_str(), O_WRONLY | O_TRUNC), STDOUT_FILENO);
        break;
      case CliStdout::UnreadPipe:
        dup2(pipeEnds[1], STDOUT_FILENO);
        break;
      case CliStdout::Closed:
        close(STDOUT_FILENO);
        break;
      case CliStdout::Full:
        dup2(open("/dev/full", O_WRONLY), STDOUT_FILENO);
        break;
    }
    if (options.fileSizeLimit != RLIM_INFINITY) {
      rlimit limit{options.fileSizeLimit, options.fileSizeLimit};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    // As a shell starts a program: no signal held off or ignored from the test process.
    for (const int sig : {SIGPIPE, SIGXFSZ, SIGINT, SIGTERM, SIGHUP})
      signal(sig, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  if (pipe) close(pipeEnds[1]);
  return pid;
}

inline CliResult FinishCli(pid_t pid, const std::filesystem::path& cwd) {
  CliResult result;
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return result;
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  result.out = ReadBytes(cwd.parent_path() / (cwd.filename().string() + ".stdout"));
  result.err = ReadBytes(cwd.parent_path() / (cwd.filename().string() + ".stderr"));
  return result;
}

inline CliResult RunCli(const std::vector<std::string>& args, const std::filesystem::path& cwd,
                        CliOptions options = {}) {
  return FinishCli(StartCli(args, cwd, options), cwd);
}

}  // namespace varnel::testing
