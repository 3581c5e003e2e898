#include "engine/application.h"

#include <spawn.h>
#include <sys/wait.h>

#include <thread>

#include "engine/log.h"

extern char** environ;

namespace engine {

void Application::openURL(const std::string& url) {
  opened_.push_back(url);
  if ((recordOnly && !browserSet_) || browserCommand_.empty()) return;
  // The address is one argument of its own, never read by a shell.
  std::vector<std::string> args = browserCommand_;
  args.push_back(url);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
    Log::warning("Could not open a browser for the address (" + browserCommand_.front() + ")");
    return;
  }
  // Reaped by a thread of its own: ignoring SIGCHLD process-wide would break every
  // other wait for a child (tests' peers, popen).
  std::thread([pid] {
    int status = 0;
    waitpid(pid, &status, 0);
  }).detach();
}

}  // namespace engine
