/*
 * Runs a private D-Bus session bus and, if asked, gnome-keyring-daemon on it, and offers a bus
 * that stays silent. The constructor starts dbus-daemon first, reads its address from a pipe,
 * hands that address to the keyring daemon through the environment and polls until a default
 * collection exists. Later methods either signal the daemon or run command-line tools against the
 * same address and search their output. The use functions change the environment of the whole test
 * process and do not put it back.
 */
#include "tests/peers/keyring_peer.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace peers {

namespace {

// This process's environment with some variables replaced.
std::vector<std::string> environment(const std::vector<std::pair<std::string, std::string>>& set) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string entry = *e;
    bool replaced = false;
    // The "=" belongs to the compared prefix, so replacing HOME leaves an entry such as HOMEPAGE=x
    // alone.
    for (const auto& [name, value] : set) replaced = replaced || entry.rfind(name + "=", 0) == 0;
    if (!replaced) env.push_back(entry);
  }
  for (const auto& [name, value] : set) env.push_back(name + "=" + value);
  return env;
}

// The result points into the given strings, which must outlive it unchanged; the null at the end
// is what execve needs to find the end of the list.
std::vector<char*> pointers(std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (auto& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

// The program's file, found on PATH.
std::string onPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path ? path : "/usr/bin:/bin");
  // execve does not search PATH, so the first folder with an executable of that name wins here.
  // Empty entries are skipped: "/usr/bin::/bin" tries two folders.
  for (std::string dir; std::getline(dirs, dir, ':');)
    if (!dir.empty() && access((dir + "/" + name).c_str(), X_OK) == 0) return dir + "/" + name;
  throw std::runtime_error("cannot start " + name + " (scripts/setup installs it)");
}

// Starts a program with standard input from `in` (or /dev/null), standard output to
// the pipe `out` when given, standard error to `log`. The program ends with this
// process, even when a test dies before its destructors run.
pid_t spawn(std::vector<std::string> args, std::vector<std::string> env, int in, int out,
            const std::string& log) {
  // The path and both pointer lists are built before the fork, because allocating in the child
  // could wait for ever on a lock that another thread held.
  const std::string file = onPath(args[0]);
  auto argv = pointers(args);
  auto envp = pointers(env);
  const pid_t parent = getpid();
  // Only calls that are safe between fork and exec in a process with threads.
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    // Linux sends this signal when the thread that forked ends, so a peer should be built on a
    // thread that outlives it.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // If the parent died before prctl took effect, no signal would come; a changed parent id shows
    // that case.
    if (getppid() != parent) _exit(127);
    int logFd = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    int inFd = in >= 0 ? in : open("/dev/null", O_RDONLY | O_CLOEXEC);
    // dup2 does not copy the close-on-exec flag, so descriptors 0, 1 and 2 survive execve while
    // the originals opened with that flag close.
    dup2(inFd, 0);
    dup2(out >= 0 ? out : logFd, 1);
    dup2(logFd, 2);
    execve(file.c_str(), argv.data(), envp.data());
    // Reached only when execve fails. _exit leaves out the exit handlers and stream flushing that
    // belong to the parent.
    _exit(127);
  }
  return pid;
}

void end(pid_t& pid) {
  if (pid <= 0) return;
  // A process stopped by pauseKeyring() would leave SIGTERM pending and waitpid would hang, so it
  // is woken first. Setting pid to -1 makes a second call do nothing, as when the destructor
  // follows stopKeyring().
  kill(pid, SIGCONT);
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
  pid = -1;
}

// Reads until end of file, which on a pipe comes only after each write end is closed; the caller
// must close its own first.
std::string slurp(int fd) {
  std::string text;
  char buf[4096];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) text.append(buf, std::size_t(n));
  return text;
}

std::string fileText(const std::string& path) {
  std::stringstream ss;
  ss << std::ifstream(path).rdbuf();
  return ss.str();
}

}  // namespace

KeyringPeer::KeyringPeer(bool withKeyring) {
  const std::string d = dir_.path();
  for (const char* sub : {"/home", "/data", "/config", "/run"}) mkdir((d + sub).c_str(), 0700);
  {
    // The enclosing block closes the file, so the whole configuration is written before
    // dbus-daemon reads it.
    std::ofstream conf(d + "/bus.conf");
    conf << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
            " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
            "<busconfig>\n"
            "  <type>session</type>\n"
            "  <listen>unix:path="
         << d
         << "/bus</listen>\n"
            "  <auth>EXTERNAL</auth>\n"
            "  <policy context=\"default\">\n"
            "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
            "    <allow eavesdrop=\"true\"/>\n"
            "    <allow own=\"*\"/>\n"
            "  </policy>\n"
            "</busconfig>\n";
  }
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  bus_ = spawn({"dbus-daemon", "--config-file=" + d + "/bus.conf", "--nofork", "--print-address=1"},
               environment({}), -1, out[1], d + "/bus.log");
  close(out[1]);
  char c;
  while (read(out[0], &c, 1) == 1 && c != '\n') address_ += c;
  close(out[0]);
  // A daemon that ended early leaves address_ without this prefix. The bus is ended by hand
  // because no destructor runs for an object whose constructor throws.
  if (address_.rfind("unix:", 0) != 0) {
    end(bus_);
    throw std::runtime_error("dbus-daemon did not start: " + fileText(d + "/bus.log"));
  }
  if (!withKeyring) return;

  int in[2];
  if (pipe2(in, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  keyring_ = spawn({"gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets"},
                   environment({{"DBUS_SESSION_BUS_ADDRESS", address_},
                                {"HOME", d + "/home"},
                                {"XDG_DATA_HOME", d + "/data"},
                                {"XDG_CONFIG_HOME", d + "/config"},
                                {"XDG_RUNTIME_DIR", d + "/run"},
                                {"DISPLAY", ""}}),
                   in[0], -1, d + "/keyring.log");
  close(in[0]);
  const char password[] = "keyring peer password";
  // The terminating null is left out: the array has 22 bytes and 21 are written. Closing the pipe
  // then marks the end of the password.
  [[maybe_unused]] ssize_t written = write(in[1], password, sizeof password - 1);
  close(in[1]);
  // Ready once the default alias names the login keyring it made.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // A dbus-send that fails also yields text without "/collection/", as its errors go to tools.log,
  // so an absent service and an unset alias both mean another try.
  while (run({"dbus-send", "--bus=" + address_, "--print-reply", "--dest=org.freedesktop.secrets",
              "/org/freedesktop/secrets", "org.freedesktop.Secret.Service.ReadAlias",
              "string:default"})
             .find("/collection/") == std::string::npos) {
    if (std::chrono::steady_clock::now() > deadline) {
      std::string log = fileText(d + "/keyring.log");
      end(keyring_);
      end(bus_);
      throw std::runtime_error("gnome-keyring-daemon did not start: " + log);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

KeyringPeer::~KeyringPeer() {
  // The keyring daemon is a client of the bus, so it goes first.
  end(keyring_);
  end(bus_);
}

std::string KeyringPeer::run(const std::vector<std::string>& args) const {
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  pid_t pid = spawn(args, environment({{"DBUS_SESSION_BUS_ADDRESS", address_}}), -1, out[1],
                    dir_.file("tools.log"));
  close(out[1]);
  // The output is drained before waitpid, since a tool that fills the pipe would block and never
  // exit. The exit status is not looked at: callers judge by the text, which is empty if the tool
  // printed nothing.
  std::string text = slurp(out[0]);
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return text;
}

void KeyringPeer::use() const {
  setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
}

void KeyringPeer::stopKeyring() {
  end(keyring_);
}
void KeyringPeer::pauseKeyring() {
  // The check matters because keyring_ is -1 with the bus alone or after stopKeyring(), and
  // kill(-1, ...) signals every process this user may signal.
  if (keyring_ > 0) kill(keyring_, SIGSTOP);
}
void KeyringPeer::resumeKeyring() {
  if (keyring_ > 0) kill(keyring_, SIGCONT);
}

void KeyringPeer::lockKeyring() {
  std::string reply =
      run({"dbus-send", "--bus=" + address_, "--print-reply", "--dest=org.freedesktop.secrets",
           "/org/freedesktop/secrets", "org.freedesktop.Secret.Service.Lock",
           "array:objpath:/org/freedesktop/secrets/collection/login"});
  // The reply to Lock lists what was locked, so the collection's path must appear in it; an error
  // leaves it out and ends in the throw.
  if (reply.find("/collection/login") == std::string::npos)
    throw std::runtime_error("the keyring was not locked: " + reply);
}

std::vector<std::string> KeyringPeer::secretsOf(const std::string& installation) const {
  std::string text = run(
      {"secret-tool", "search", "--all", "application", "rinkshot", "installation", installation});
  std::vector<std::string> secrets;
  std::istringstream lines(text);
  // The prefix "secret = " is nine characters long, so "secret = abc" gives "abc"; the other lines
  // of each entry are dropped.
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("secret = ", 0) == 0) secrets.push_back(line.substr(9));
  return secrets;
}

SilentBus::SilentBus() {
  fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string path = dir_.file("bus");
  std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
  // Nothing calls accept(). The kernel still completes connections up to the backlog, so a client
  // connects and then waits for an answer that does not come.
  if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      listen(fd_, 16) != 0)
    throw std::runtime_error("cannot listen on " + path);
}

SilentBus::~SilentBus() {
  if (fd_ >= 0) close(fd_);
}

void SilentBus::use() const {
  setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + dir_.file("bus")).c_str(), 1);
}

std::shared_ptr<void> useNoSessionBus(const testing_support::TempDir& emptyRuntime) {
  unsetenv("DBUS_SESSION_BUS_ADDRESS");
  setenv("XDG_RUNTIME_DIR", emptyRuntime.path().c_str(), 1);
  // There is nothing to keep alive; the pointer is returned only to match useSilentBus(). The
  // caller owns emptyRuntime and must keep it for as long as the case runs.
  return nullptr;
}

std::shared_ptr<void> useSilentBus() {
  auto bus = std::make_shared<SilentBus>();
  bus->use();
  // The caller must hold this pointer: the last release closes the socket and removes the listener
  // the address names.
  return bus;
}

}  // namespace peers
