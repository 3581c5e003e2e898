/*
 * Wraps blocking POSIX sockets: a listener hands out connected streams, and each stream owns its
 * descriptor until destruction. readUntil() may receive more than it returns and parks the surplus
 * in ahead_, which both readers use up before they touch the socket again. Shutting down or
 * stopping leaves the descriptor open, so a blocked thread wakes without its number being reused
 * under it. Setup failures throw SocketError, while stream reads and writes report failure through
 * their return values.
 */
#include "engine/net.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace engine::net {

namespace {
SocketError errorOf(const char* call) {
  // Saved first, because building the string below may change errno.
  int code = errno;
  return SocketError(std::string(call) + ": " + std::strerror(code), code);
}
}  // namespace

std::optional<std::uint32_t> parseIPv4(std::string_view text) {
  std::string s(text);
  in_addr a{};
  if (s.empty() || inet_pton(AF_INET, s.c_str(), &a) != 1) return std::nullopt;
  return ntohl(a.s_addr);
}

// ---- stream ----

TcpStream::~TcpStream() {
  if (fd_ >= 0) ::close(fd_);
}

void TcpStream::shutdown() {
  if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
}

void TcpStream::closeGracefully(double timeoutSeconds) {
  if (fd_ < 0) return;
  ::shutdown(fd_, SHUT_WR);
  using Clock = std::chrono::steady_clock;
  // One fixed deadline covers the whole drain, so a peer that keeps sending can't extend it.
  auto deadline = Clock::now() + std::chrono::duration<double>(timeoutSeconds);
  char sink[16384];
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) break;
    pollfd p{fd_, POLLIN, 0};
    int ready = ::poll(&p, 1, int(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    ssize_t r = ::recv(fd_, sink, sizeof sink, 0);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
  }
  ::shutdown(fd_, SHUT_RDWR);
}

// Takes parked bytes first, then the socket. On false, the bytes read so far are already in out
// and gone from the stream.
bool TcpStream::readInto(char* out, std::size_t n) {
  std::size_t got = 0;
  if (!ahead_.empty()) {
    got = std::min(n, ahead_.size());
    std::memcpy(out, ahead_.data(), got);
    ahead_.erase(0, got);
  }
  while (got < n) {
    // MSG_WAITALL can still return fewer bytes, for example after a signal, so the loop asks for
    // the rest.
    ssize_t r = ::recv(fd_, out + got, n - got, MSG_WAITALL);
    if (r > 0) {
      got += std::size_t(r);
    } else if (r < 0 && errno == EINTR) {
      continue;
    } else {
      return false;  // end of stream, reset or shut down
    }
  }
  return true;
}

std::optional<std::string> TcpStream::readUntil(std::string_view delimiter, std::size_t maxBytes,
                                                double timeoutSeconds, ReadEnd* why) {
  auto end = [&](ReadEnd e) {
    if (why) *why = e;
  };
  using Clock = std::chrono::steady_clock;
  auto deadline = Clock::now() + std::chrono::duration<double>(timeoutSeconds);
  // Starting from the parked bytes finds a delimiter that has already arrived without waiting. If
  // the call fails, these bytes are dropped along with the newly received ones.
  std::string buf = std::move(ahead_);
  ahead_.clear();
  std::size_t searchFrom = 0;
  char chunk[2048];
  for (;;) {
    auto at = buf.find(delimiter, searchFrom);
    // Parked bytes may exceed maxBytes, so a delimiter ending past the limit doesn't count.
    if (at != std::string::npos && at + delimiter.size() <= maxBytes) {
      ahead_ = buf.substr(at + delimiter.size());
      buf.resize(at + delimiter.size());
      end(ReadEnd::Done);
      return buf;
    }
    if (buf.size() >= maxBytes) {
      end(ReadEnd::TooLong);
      return std::nullopt;
    }
    // The buffer's tail may hold the start of a split delimiter. With 100 bytes and a 4-byte
    // delimiter, the next search starts at 97, keeping the last 3 bytes in play.
    searchFrom = buf.size() >= delimiter.size() ? buf.size() - delimiter.size() + 1 : 0;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) {
      end(ReadEnd::TimedOut);
      return std::nullopt;
    }
    pollfd p{fd_, POLLIN, 0};
    int ready = ::poll(&p, 1, int(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0) continue;  // the deadline check above ends it
    if (ready < 0) {
      end(ReadEnd::Closed);
      return std::nullopt;
    }
    // At least 1, since a full buffer has returned above; a zero-length recv would look like end
    // of stream.
    std::size_t room = std::min(sizeof chunk, maxBytes - buf.size());
    ssize_t r = ::recv(fd_, chunk, room, 0);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) {
      end(ReadEnd::Closed);
      return std::nullopt;
    }
    buf.append(chunk, std::size_t(r));
  }
}

bool TcpStream::writeAll(std::string_view bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    // MSG_NOSIGNAL turns a write to a closed connection into an error return instead of a SIGPIPE
    // that could end the process.
    ssize_t r = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (r > 0) {
      sent += std::size_t(r);
    } else if (r < 0 && errno == EINTR) {
      continue;
    } else {
      return false;
    }
  }
  return true;
}

std::unique_ptr<TcpStream> connect(std::uint32_t address, int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw errorOf("socket");
  // Owns the descriptor before connecting, so the throw below closes it.
  auto stream = std::make_unique<TcpStream>(fd);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(std::uint16_t(port));
  a.sin_addr.s_addr = htonl(address);
  while (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
    if (errno != EINTR) throw errorOf("connect");
  // Sends small writes at once instead of holding them back to be merged.
  int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return stream;
}

// ---- listener ----

TcpListener::~TcpListener() {
  int fd = fd_.exchange(-1);
  if (fd >= 0) ::close(fd);
}

void TcpListener::start() {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw errorOf("socket");
  // A port whose last connections linger in TIME_WAIT can be bound again; a
  // port another socket listens on still can't.
  int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(std::uint16_t(port_));
  a.sin_addr.s_addr = htonl(address_);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 16) != 0) {
    // Built before close(), which could overwrite errno.
    auto e = errorOf("bind");
    ::close(fd);
    throw e;
  }
  socklen_t len = sizeof a;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0) port_ = ntohs(a.sin_port);
  // Published before stopped_ is read, while stop() sets stopped_ before reading fd_. Whichever
  // order the threads run in, at least one of them sees the other's value and shuts the socket
  // down.
  fd_ = fd;
  // stop() may have come first, from another thread.
  if (stopped_) ::shutdown(fd, SHUT_RDWR);
}

std::unique_ptr<TcpStream> TcpListener::accept() {
  for (;;) {
    int fd = fd_;
    if (fd < 0 || stopped_) throw SocketError("accept: the listener is stopped", EBADF);
    int c = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (c >= 0) {
      // A client accepted just as stop() ran is dropped, and the next pass throws.
      if (stopped_) {
        ::close(c);
        continue;
      }
      int one = 1;
      ::setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      return std::make_unique<TcpStream>(c);
    }
    // ECONNABORTED means a client gave up while queued; the listener itself still works.
    if (errno == EINTR || errno == ECONNABORTED) continue;
    if (stopped_) throw SocketError("accept: the listener is stopped", errno);
    throw errorOf("accept");
  }
}

void TcpListener::stop() {
  stopped_ = true;
  // Shutting a listening socket down wakes the thread blocked in accept; the
  // descriptor itself is closed by the destructor, once nobody uses it.
  int fd = fd_;
  if (fd >= 0) ::shutdown(fd, SHUT_RDWR);
}

}  // namespace engine::net
