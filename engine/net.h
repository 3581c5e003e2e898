#pragma once
// TCP on the IPv4 loopback and other addresses: a listener and a connected
// stream. Every wait blocks in the kernel (no polling loop); another thread can
// wake a blocked accept or read by stopping the listener or shutting the
// stream down. POSIX sockets stay inside net.cpp.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace engine::net {

// A failed socket call: the text names the call and the system's reason.
class SocketError : public std::runtime_error {
 public:
  SocketError(const std::string& what, int code) : std::runtime_error(what), code_(code) {}
  int code() const { return code_; }

 private:
  int code_;
};

// A dotted IPv4 address in host byte order; none for any other text.
std::optional<std::uint32_t> parseIPv4(std::string_view text);
inline bool isLoopback(std::uint32_t address) { return (address >> 24) == 127; }
inline constexpr std::uint32_t kLoopback = 0x7F000001;

class TcpStream {
 public:
  explicit TcpStream(int fd) : fd_(fd) {}
  ~TcpStream();
  TcpStream(const TcpStream&) = delete;
  TcpStream& operator=(const TcpStream&) = delete;

  // Blocks until exactly n more bytes have arrived and appends them to into;
  // false when the peer went away (end of stream, reset) or the stream was shut.
  template <class Bytes>
  bool readExact(Bytes& into, std::size_t n) {
    std::size_t at = into.size();
    into.resize(at + n);
    return readInto(reinterpret_cast<char*>(into.data()) + at, n);
  }
  // Reads until the delimiter and returns everything up to and including it;
  // bytes past it stay for the next read. None when maxBytes arrived without it,
  // the time ran out, or the peer went away (why tells which).
  enum class ReadEnd { Done, TooLong, TimedOut, Closed };
  std::optional<std::string> readUntil(std::string_view delimiter, std::size_t maxBytes,
                                       double timeoutSeconds, ReadEnd* why = nullptr);
  bool writeAll(std::string_view bytes);
  // Ends both directions; a read blocked on another thread returns false.
  void shutdown();
  // Ends the sending direction, then reads and drops what the peer still sends
  // until it closes too or the time runs out. Closing with unread bytes would
  // reset the connection, and the peer could lose the last bytes sent to it.
  void closeGracefully(double timeoutSeconds);

 private:
  bool readInto(char* out, std::size_t n);
  int fd_;
  std::string ahead_;  // read past a delimiter, not yet handed out
};

// A client connection to address:port; throws SocketError when refused.
std::unique_ptr<TcpStream> connect(std::uint32_t address, int port);

class TcpListener {
 public:
  // Nothing is bound until start().
  TcpListener(std::uint32_t address, int port) : address_(address), port_(port) {}
  ~TcpListener();
  TcpListener(const TcpListener&) = delete;
  TcpListener& operator=(const TcpListener&) = delete;

  // Binds and listens; throws SocketError (for example when the port is taken).
  void start();
  // Blocks until a client connects; throws SocketError once stopped.
  std::unique_ptr<TcpStream> accept();
  // Stops listening and wakes a blocked accept; any thread, more than once.
  void stop();
  // The bound port (the kernel's choice when constructed with port 0).
  int port() const { return port_; }
  std::uint32_t address() const { return address_; }

 private:
  std::uint32_t address_;
  int port_;
  std::atomic<int> fd_{-1};
  std::atomic<bool> stopped_{false};
};

}  // namespace engine::net
