/*
 * Turns the argument list into an Options value in one pass from left to right that stops at the
 * first error. Flags with a value take it through value(), which moves the shared index on so that
 * the loop does not read the value as a flag. A rejected number may still have been stored, so the
 * options count only when ParseResult::ok() is true.
 */
#include "app/options.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <functional>

namespace app {
namespace {

// Succeeds only when the whole string is a number that fits: "12x" fails because parsing stops at
// the x, and an empty string or an overflow sets ec.
bool parseLong(const std::string& s, long& out) {
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && p == s.data() + s.size();
}

bool parseDouble(const std::string& s, double& out) {
  // Needed because strtod consumes nothing here, and the end check below would then accept the
  // empty string as 0.
  if (s.empty()) return false;
  char* end = nullptr;
  out = std::strtod(s.c_str(), &end);
  // isfinite turns away "inf" and "nan", which strtod accepts, and overflows such as "1e999".
  return end == s.c_str() + s.size() && std::isfinite(out);
}

}  // namespace

std::string usage() {
  return "usage: rinkshot [options]\n"
         "  --help                    show this help\n"
         "  --headless                no window and no sound device; fixed 1/60 s steps\n"
         "  --frames N                stop after N frames\n"
         "  --seconds S               stop after S seconds of game time\n"
         "  --scene INDEX|NAME|test   start in that scene instead of the first one\n"
         "  --seed N                  seed the game's random source\n"
         "  --data-dir DIR            persistent data directory (preferences in prefs.db)\n"
         "  --settings FILE           deployment settings file\n"
         "  --log FILE                also write the log to FILE\n"
         "  --screenshot FILE         write the last frame as a PNG\n"
         "  --screenshot-every S DIR  write a numbered PNG every S seconds into DIR\n"
         "  --moments DIR             with --autoplay: write DIR/NAME.png at the bot's first\n"
         "                            map, aim, duel and result moments\n"
         "  --report FILE             write a JSON run report\n"
         "  --size WxH                window size (default 1280x720)\n"
         "  --fullscreen              start fullscreen (F11 toggles)\n"
         "  --render-scale F|auto     draw the 3D view at F (0.25-1) of the window's pixels,\n"
         "                            or lower it by itself while frames run late\n"
         "  --gles                    use an OpenGL ES 3.0 context and ES shaders\n"
         "  --autoplay                a bot plays the game from where it starts\n"
         "  --login                   log in once the sign-on client has started\n"
         "  --account-tour            instead of a level, the menu bot shows each account screen\n"
         "                            (with --moments DIR: DIR/account-*.png) and quits\n";
}

// A variable that is set but empty counts as unset. With neither available the directory is
// relative to the working directory.
std::string defaultDataDir() {
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
    return std::string(xdg) + "/rinkshot";
  if (const char* home = std::getenv("HOME"); home && *home)
    return std::string(home) + "/.local/share/rinkshot";
  return ".rinkshot";
}

ParseResult parseOptions(const std::vector<std::string>& args,
                         const std::vector<std::string>& passThrough) {
  ParseResult r;
  Options& o = r.options;
  std::size_t i = 0;
  auto fail = [&](std::string msg) {
    if (r.error.empty()) r.error = std::move(msg);
  };
  // Takes the value after flag; false (and an error) when there is none.
  auto value = [&](const std::string& flag, std::string& out) {
    // An argument starting with "--" counts as the next flag, so "--log --report" is a missing
    // value. A single dash passes: "--seed -5" gets as far as the range check, which gives a
    // clearer message.
    if (i + 1 >= args.size() || (args[i + 1].rfind("--", 0) == 0 && args[i + 1].size() > 2)) {
      fail(flag + ": missing value");
      return false;
    }
    out = args[++i];
    return true;
  };
  auto nonEmpty = [&](const std::string& flag, std::string& out) {
    if (!value(flag, out)) return;
    if (out.empty()) fail(flag + ": empty value");
  };

  for (; i < args.size() && r.error.empty(); ++i) {
    // Stays bound to the flag after value() advances i, so error messages name the flag and not
    // its value.
    const std::string& a = args[i];
    std::string v;
    if (a == "--help" || a == "-h") {
      o.help = true;
    } else if (a == "--headless") {
      o.headless = true;
    } else if (a == "--fullscreen") {
      o.fullscreen = true;
    } else if (a == "--frames") {
      long n = 0;
      if (!value(a, v)) break;
      if (!parseLong(v, n) || n <= 0) fail(a + ": expected a positive whole number, got \"" + v + "\"");
      o.frames = n;
    } else if (a == "--seconds") {
      double s = 0;
      if (!value(a, v)) break;
      if (!parseDouble(v, s) || s <= 0) fail(a + ": expected a positive number of seconds, got \"" + v + "\"");
      o.seconds = s;
    } else if (a == "--scene") {
      nonEmpty(a, o.scene);
    } else if (a == "--seed") {
      long n = 0;
      if (!value(a, v)) break;
      if (!parseLong(v, n) || n < 0) fail(a + ": expected a whole number >= 0, got \"" + v + "\"");
      o.seed = static_cast<unsigned long>(n);
    } else if (a == "--data-dir") {
      nonEmpty(a, o.dataDir);
    } else if (a == "--settings") {
      nonEmpty(a, o.settingsFile);
    } else if (a == "--log") {
      nonEmpty(a, o.logFile);
    } else if (a == "--screenshot") {
      nonEmpty(a, o.screenshot);
    } else if (a == "--moments") {
      nonEmpty(a, o.momentsDir);
    } else if (a == "--screenshot-every") {
      double s = 0;
      if (!value(a, v)) break;
      if (!parseDouble(v, s) || s <= 0) {
        fail(a + ": expected a positive number of seconds, got \"" + v + "\"");
        // Stops before the directory is read, as the number was wrong. In "--screenshot-every 2
        // out" the flag consumes both "2" and "out".
        break;
      }
      o.screenshotEvery = s;
      nonEmpty(a, o.screenshotDir);
    } else if (a == "--report") {
      nonEmpty(a, o.reportFile);
    } else if (a == "--gles") {
      o.gles = true;
    } else if (a == "--render-scale") {
      double f = 0;
      if (!value(a, v)) break;
      // Automatic is stored as 0, which the range check below keeps a typed number from producing.
      if (v == "auto") o.renderScale = 0.0f;
      else if (parseDouble(v, f) && f >= 0.25 && f <= 1.0) o.renderScale = float(f);
      else fail(a + ": expected a number from 0.25 to 1 or \"auto\", got \"" + v + "\"");
    } else if (a == "--size") {
      if (!value(a, v)) break;
      auto x = v.find('x');
      long w = 0, h = 0;
      // The npos test must come first, as x + 1 would wrap to 0. "1280x720" splits into 1280 and
      // 720, while "1280x720x2" fails because "720x2" is not a whole number. The limits are
      // checked on the long values, before they are narrowed to int.
      if (x == std::string::npos || !parseLong(v.substr(0, x), w) || !parseLong(v.substr(x + 1), h) ||
          w < 64 || h < 64 || w > 16384 || h > 16384)
        fail(a + ": expected WIDTHxHEIGHT, got \"" + v + "\"");
      o.width = int(w);
      o.height = int(h);
    } else if (std::find(passThrough.begin(), passThrough.end(), a) != passThrough.end()) {
      // Kept in command-line order, repeats included; a flag handled above never gets here, even
      // if passThrough lists it.
      o.extra.push_back(a);
    } else {
      fail(a + ": unknown option (see --help)");
    }
  }
  return r;
}

}  // namespace app
