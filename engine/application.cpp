#include "engine/application.h"

#include <spawn.h>
#include <csignal>
#include <sys/wait.h>

#include "engine/log.h"

extern char** environ;

namespace engine {

void Application::openURL(const std::string& url) {
  opened_.push_back(url);
  if (recordOnly) return;
  // The address goes to xdg-open as one argument, never through a shell.
  pid_t pid;
  char* argv[] = {const_cast<char*>("xdg-open"), const_cast<char*>(url.c_str()), nullptr};
  if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ) != 0) {
    Log::warning("Could not open a browser for the address");
    return;
  }
  // Reap it in the background so it leaves no zombie.
  signal(SIGCHLD, SIG_IGN);
}

}  // namespace engine
