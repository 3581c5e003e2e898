/*
 * Loads secret files after checking their permissions, and seals short texts with AES-256-GCM
 * under a 32-byte key kept in a file. Both seal and open go through loadKey, which caches the key
 * after its first success; seal alone may create the key file. Sealing puts nonce, cipher text and
 * tag into one encoded buffer and open takes the same layout apart, so the two must change
 * together. The context is authenticated but not stored, so the caller has to pass the same one to
 * both.
 */
#include "engine/credentials.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cerrno>
#include <memory>
#include <vector>

#include "engine/crypto.h"
#include "engine/log.h"

namespace engine {

PrivateFile readPrivateFile(const std::string& path, std::string& contents) {
  // Cleared here and again after a failed read, so stale or partial text never accompanies a
  // status other than Ok.
  contents.clear();
  // O_NOFOLLOW makes the open fail when the last path component is a symbolic link, which is then
  // reported as Unreadable, not as NotRegular.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return errno == ENOENT ? PrivateFile::Missing : PrivateFile::Unreadable;
  // The mode of the file actually opened, not of whatever the name points at later.
  struct stat st {};
  PrivateFile status = PrivateFile::Ok;
  if (::fstat(fd, &st) != 0) status = PrivateFile::Unreadable;
  else if (!S_ISREG(st.st_mode)) status = PrivateFile::NotRegular;
  else if (st.st_mode & (S_IRGRP | S_IROTH)) status = PrivateFile::ReadableByOthers;
  if (status == PrivateFile::Ok) {
    char buf[4096];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0) contents.append(buf, std::size_t(n));
    if (n < 0) {
      contents.clear();
      status = PrivateFile::Unreadable;
    }
  }
  ::close(fd);
  return status;
}

const char* describe(PrivateFile status) {
  switch (status) {
    case PrivateFile::Ok: return "read";
    case PrivateFile::Missing: return "does not exist";
    case PrivateFile::ReadableByOthers: return "is readable by other users (chmod 600 it)";
    case PrivateFile::NotRegular: return "is not a regular file";
    case PrivateFile::Unreadable: return "cannot be read";
  }
  return "cannot be read";
}

}  // namespace engine

namespace engine {

namespace {

constexpr std::string_view kPrefix = "rsv1:";
constexpr int kNonce = 12, kTag = 16;

using Ctx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

}  // namespace

// substr clamps to the text's length, so a text shorter than the prefix simply compares unequal.
bool CredentialVault::isSealed(std::string_view text) { return text.substr(0, kPrefix.size()) == kPrefix; }

// With create false a missing file is a plain failure: a new key could not open anything sealed
// earlier.
bool CredentialVault::loadKey(bool create) {
  if (key_) return true;
  if (keyFile_.empty()) return false;
  int fd = ::open(keyFile_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd >= 0) {
    struct stat st {};
    std::array<std::uint8_t, 32> k{};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 32 &&
              ::read(fd, k.data(), k.size()) == 32;
    if (ok && (st.st_mode & 077)) {
      // Someone widened it; the key is still ours, so close it again.
      Log::warning("credentials: " + keyFile_ + " was readable by others; now owner-only");
      ::fchmod(fd, 0600);
    }
    ::close(fd);
    if (!ok) {
      Log::error("credentials: " + keyFile_ + " is not a key file; secrets are not stored");
      return false;
    }
    key_ = k;
    return true;
  }
  // errno still belongs to the open above. A new key is made only when no file exists; replacing
  // one that merely can't be opened would make earlier sealed texts unreadable.
  if (errno != ENOENT || !create) return false;
  std::array<std::uint8_t, 32> k{};
  if (RAND_bytes(k.data(), int(k.size())) != 1) return false;
  // O_EXCL refuses a file that appeared since the first open, so a key made meanwhile by another
  // process is kept and a later call can read it.
  fd = ::open(keyFile_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    Log::warning("credentials: cannot create " + keyFile_ + "; secrets are not stored");
    return false;
  }
  // Flushed before the key is used, so no text gets sealed under a key that a crash could lose.
  // After a failure the file is removed, since a short one would be rejected by later loads.
  bool ok = ::write(fd, k.data(), k.size()) == ssize_t(k.size()) && ::fsync(fd) == 0;
  ::close(fd);
  if (!ok) {
    ::unlink(keyFile_.c_str());
    Log::warning("credentials: cannot write " + keyFile_ + "; secrets are not stored");
    return false;
  }
  key_ = k;
  return true;
}

std::optional<std::string> CredentialVault::seal(std::string_view plain, std::string_view context) {
  if (!loadKey(true)) return std::nullopt;
  // A 5-byte secret takes 12 + 5 + 16 = 33 bytes here, which become 44 Base64 characters, or 49
  // with the prefix.
  std::vector<unsigned char> out(kNonce + plain.size() + kTag);
  // GCM breaks down if a nonce repeats under one key, so each call draws a fresh one straight into
  // the front of the output.
  if (RAND_bytes(out.data(), kNonce) != 1) return std::nullopt;
  Ctx ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
  int len = 0;
  // The order is fixed: cipher, nonce length, key and nonce, context, text, final, tag. The update
  // with a null output feeds the context in as authenticated data that produces no cipher text.
  bool ok = ctx && EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
            EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonce, nullptr) == 1 &&
            EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, key_->data(), out.data()) == 1 &&
            EVP_EncryptUpdate(ctx.get(), nullptr, &len,
                              reinterpret_cast<const unsigned char*>(context.data()),
                              int(context.size())) == 1 &&
            EVP_EncryptUpdate(ctx.get(), out.data() + kNonce, &len,
                              reinterpret_cast<const unsigned char*>(plain.data()), int(plain.size())) == 1 &&
            EVP_EncryptFinal_ex(ctx.get(), out.data() + kNonce + len, &len) == 1 &&
            EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTag,
                                out.data() + kNonce + plain.size()) == 1;
  if (!ok) return std::nullopt;
  return std::string(kPrefix) +
         crypto::base64(std::string_view(reinterpret_cast<const char*>(out.data()), out.size()));
}

std::optional<std::string> CredentialVault::open(std::string_view sealed, std::string_view context) {
  if (!isSealed(sealed) || !loadKey(false)) return std::nullopt;
  auto decoded = crypto::base64Decode(sealed.substr(kPrefix.size()));
  // This check also keeps the unsigned subtraction below from wrapping; exactly 28 bytes is valid
  // and stands for an empty secret.
  if (!decoded || decoded->size() < std::size_t(kNonce + kTag)) return std::nullopt;
  auto* bytes = reinterpret_cast<unsigned char*>(decoded->data());
  std::size_t n = decoded->size() - kNonce - kTag;
  std::string plain(n, '\0');
  Ctx ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
  int len = 0;
  // The text is decrypted before it is verified: the final call compares the tag, so plain must
  // not be used unless the whole chain succeeded.
  bool ok = ctx && EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
            EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonce, nullptr) == 1 &&
            EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, key_->data(), bytes) == 1 &&
            EVP_DecryptUpdate(ctx.get(), nullptr, &len,
                              reinterpret_cast<const unsigned char*>(context.data()),
                              int(context.size())) == 1 &&
            EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()), &len,
                              bytes + kNonce, int(n)) == 1 &&
            EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTag, bytes + kNonce + n) == 1 &&
            EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()) + len, &len) == 1;
  if (!ok) return std::nullopt;
  return plain;
}

}  // namespace engine
