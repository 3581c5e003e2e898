/*
 * Sends each log line to up to three places, standard error, an append-mode file and an in-memory
 * list, and counts lines per level. All of it lives in one function-local state, and a single
 * mutex guards each access, so threads can log while others read or reconfigure.
 */
#include "engine/log.h"

#include <algorithm>

namespace engine {

struct Log::State {
  std::mutex mutex;
  bool capture = false;
  bool echo = true;
  std::vector<LogLine> lines;
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file{nullptr, &std::fclose};
  // Indexed by the numeric LogLevel, so a new level must also enlarge this array.
  int counts[3] = {0, 0, 0};
};

Log::State& Log::state() {
  static State s;
  return s;
}

static const char* prefix(LogLevel level) {
  switch (level) {
    case LogLevel::Info: return "";
    case LogLevel::Warning: return "warning: ";
    case LogLevel::Error: return "error: ";
  }
  return "";
}

void Log::write(LogLevel level, std::string_view text) {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  // Counted even when echo, file and capture are all off.
  ++s.counts[static_cast<int>(level)];
  if (s.echo) std::fprintf(stderr, "%s%.*s\n", prefix(level), int(text.size()), text.data());
  if (s.file) {
    std::fprintf(s.file.get(), "%s%.*s\n", prefix(level), int(text.size()), text.data());
    // Flushed per line so that a crash loses nothing already written.
    std::fflush(s.file.get());
  }
  if (s.capture) s.lines.push_back({level, std::string(text)});
}

void Log::setCapture(bool on) {
  std::lock_guard lock(state().mutex);
  state().capture = on;
}

// Returns a copy, which stays valid after the lock is released.
std::vector<LogLine> Log::captured() {
  std::lock_guard lock(state().mutex);
  return state().lines;
}

void Log::clearCaptured() {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  s.lines.clear();
  std::fill(std::begin(s.counts), std::end(s.counts), 0);
}

bool Log::contains(std::string_view text) {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  return std::any_of(s.lines.begin(), s.lines.end(),
                     [&](const LogLine& l) { return l.text.find(text) != std::string::npos; });
}

int Log::countOf(LogLevel level) {
  std::lock_guard lock(state().mutex);
  return state().counts[static_cast<int>(level)];
}

void Log::setEcho(bool on) {
  std::lock_guard lock(state().mutex);
  state().echo = on;
}

bool Log::setFile(const std::string& path) {
  // Opened before the old file is replaced, so a failure leaves the current log file in use.
  std::FILE* f = std::fopen(path.c_str(), "a");
  if (!f) return false;
  std::lock_guard lock(state().mutex);
  state().file.reset(f);
  return true;
}

}  // namespace engine
