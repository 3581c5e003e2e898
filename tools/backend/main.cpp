// rinkshot-backend: the reference gaming backend for development and tests.

#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "server.h"

namespace {

// The defaults quoted here are plain text and are not taken from backend::Options, so a changed
// default must be edited in both places.
const char* kUsage = R"(Usage: rinkshot-backend --cert FILE --key FILE [options]

A local HTTPS server answering every call of the game's gaming backend (game
information, events, leaderboards, rewards, resource buckets, player statistics,
account deletion). Services are told apart by host name, built as the game builds
them: <service label>.<domain label><top-level domain>.

Options:
  --port N          port to listen on (default 8443; 0 picks a free one)
  --bind ADDR       address to listen on (default 127.0.0.1)
  --cert FILE       PEM certificate naming the service hosts
  --key FILE        PEM private key of the certificate
  --db FILE         SQLite database (default rinkshot-backend.db)
  --game-key KEY    the game key the game sends (default rinkshot-dev-key)
  --settings FILE   the game's settings file; host and domain labels come from its
                    "backend" section (default: the built-in labels)
  --threads N       worker threads (default 64)
  --test-control    enable the /_control endpoints that tests steer it with
  --quiet           don't log requests
  --help            this text
)";

// Takes the argument after argv[i] and leaves i on it, so that the ++i of main's loop goes on to
// the next option. At the end of the list it prints the option's name, leaves out untouched and
// returns false, which main turns into exit code 2.
bool value(int& i, int argc, char** argv, std::string& out) {
  if (i + 1 >= argc) {
    std::fprintf(stderr, "rinkshot-backend: %s needs a value\n", argv[i]);
    return false;
  }
  out = argv[++i];
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  backend::Options opt;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i], v;
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (a == "--test-control") {
      opt.testControl = true;
    } else if (a == "--quiet") {
      opt.quiet = true;
    } else if (a == "--port" || a == "--threads") {
      if (!value(i, argc, argv, v)) return 2;
      try {
        int n = std::stoi(v);
        // Throwing here sends a number out of range to the same message as text that stoi refuses.
        // Zero passes for --port, where it means any free port, but not for --threads.
        if (n < 0 || n > 65535 || (a == "--threads" && n < 1)) throw std::out_of_range(v);
        (a == "--port" ? opt.port : opt.threads) = n;
      } catch (const std::exception&) {
        std::fprintf(stderr, "rinkshot-backend: bad %s value: %s\n", a.c_str(), v.c_str());
        return 2;
      }
    } else if (a == "--bind" || a == "--cert" || a == "--key" || a == "--db" ||
               a == "--game-key" || a == "--settings") {
      if (!value(i, argc, argv, v)) return 2;
      if (a == "--bind") opt.bind = v;
      if (a == "--cert") opt.cert = v;
      if (a == "--key") opt.key = v;
      if (a == "--db") opt.db = v;
      if (a == "--game-key") opt.gameKey = v;
      if (a == "--settings") {
        try {
          std::ifstream in(v);
          // A file that can't be opened and a missing section are thrown so that they end in the
          // catch below, together with JSON and label errors: one message and exit code 2.
          if (!in) throw GamingAPI::SettingsError("cannot read " + v);
          auto doc = nlohmann::json::parse(in);
          if (!doc.contains("backend")) throw GamingAPI::SettingsError("backend: missing");
          opt.settings = GamingAPI::BackendSettings::fromJson(doc["backend"]);
        } catch (const std::exception& e) {
          std::fprintf(stderr, "rinkshot-backend: settings %s: %s\n", v.c_str(), e.what());
          return 2;
        }
      }
    } else {
      std::fprintf(stderr, "rinkshot-backend: unknown option %s (see --help)\n", a.c_str());
      return 2;
    }
  }
  if (opt.cert.empty() || opt.key.empty()) {
    std::fputs("rinkshot-backend: --cert and --key are required (see --help)\n", stderr);
    return 2;
  }

  // Signals are taken by one thread, which stops the server cleanly.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  // The mask has to be set before the server or the waiter starts a thread, because new threads
  // inherit it. A thread without it could receive SIGINT itself, and the default action would end
  // the process without server.stop().
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  try {
    backend::Server server(opt);
    // Binding comes before the message below, which needs the real port: with --port 0 it is known
    // only now.
    int port = server.bind();
    if (port < 0) {
      std::fprintf(stderr, "rinkshot-backend: %s\n", server.error().c_str());
      return 1;
    }
    std::printf("rinkshot-backend: listening on https://%s:%d\n", opt.bind.c_str(), port);
    // Output to a pipe is buffered in full, so without the flush a script waiting for the port
    // would not see the line while the server runs.
    std::fflush(stdout);
    std::thread waiter([&] {
      int sig = 0;
      sigwait(&signals, &sig);
      server.stop();
    });
    server.run();
    // Wake the waiter when the server ended by itself.
    pthread_kill(waiter.native_handle(), SIGTERM);
    waiter.join();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "rinkshot-backend: %s\n", e.what());
    return 1;
  }
  return 0;
}
