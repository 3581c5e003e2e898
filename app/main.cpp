// rinkshot: the game. See --help for the options.

#include <cstdio>
#include <string>
#include <vector>

#include "app/options.h"
#include "app/runtime.h"

// Parses the command line and runs the game with the result; a parse error, checked before --help,
// exits with 2, and otherwise the runtime's return value is the exit code.
int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  app::ParseResult parsed = app::parseOptions(args, {"--autoplay", "--login", "--account-tour"});
  if (!parsed.ok()) {
    std::fprintf(stderr, "rinkshot: %s\n", parsed.error.c_str());
    return 2;
  }
  if (parsed.options.help) {
    std::fputs(app::usage().c_str(), stdout);
    return 0;
  }
  app::Runtime runtime(std::move(parsed.options));
  return runtime.run();
}
