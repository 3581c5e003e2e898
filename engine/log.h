#pragma once
// The engine log: information, warning and error lines. Every line goes to the
// active sinks (standard error, a log file) and, when capture is on, into memory
// so tests and the run report can read it back.

#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class LogLevel { Info, Warning, Error };

struct LogLine {
  LogLevel level;
  std::string text;
};

class Log {
 public:
  static void info(std::string_view text) { write(LogLevel::Info, text); }
  static void warning(std::string_view text) { write(LogLevel::Warning, text); }
  static void error(std::string_view text) { write(LogLevel::Error, text); }
  static void write(LogLevel level, std::string_view text);

  // Lines are kept in memory while capture is on (tests, reports).
  static void setCapture(bool on);
  static std::vector<LogLine> captured();
  static void clearCaptured();
  static bool contains(std::string_view text);
  static int countOf(LogLevel level);

  // Where lines are printed. Standard error is on unless silenced (tests keep it quiet).
  static void setEcho(bool on);
  static bool setFile(const std::string& path);  // false when the file can't be opened

 private:
  struct State;
  static State& state();
};

}  // namespace engine
