#pragma once
// Move-only owners of GL objects and a shader program builder. Only the
// renderer's sources include this.

#include <epoxy/gl.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

namespace engine::gl {

template <void (*Delete)(GLuint)>
class Name {
 public:
  Name() = default;
  explicit Name(GLuint id) : id_(id) {}
  Name(Name&& o) noexcept : id_(std::exchange(o.id_, 0)) {}
  Name& operator=(Name&& o) noexcept {
    if (this != &o) {
      reset();
      id_ = std::exchange(o.id_, 0);
    }
    return *this;
  }
  Name(const Name&) = delete;
  Name& operator=(const Name&) = delete;
  ~Name() { reset(); }
  void reset() {
    if (id_) Delete(id_);
    id_ = 0;
  }
  GLuint id() const { return id_; }
  explicit operator bool() const { return id_ != 0; }

 private:
  GLuint id_ = 0;
};

inline void deleteBuffer(GLuint id) {
  glDeleteBuffers(1, &id);
}
inline void deleteVertexArray(GLuint id) {
  glDeleteVertexArrays(1, &id);
}
inline void deleteTexture(GLuint id) {
  glDeleteTextures(1, &id);
}
inline void deleteFramebuffer(GLuint id) {
  glDeleteFramebuffers(1, &id);
}
inline void deleteRenderbuffer(GLuint id) {
  glDeleteRenderbuffers(1, &id);
}
inline void deleteProgram(GLuint id) {
  glDeleteProgram(id);
}

using Buffer = Name<deleteBuffer>;
using VertexArray = Name<deleteVertexArray>;
using Texture = Name<deleteTexture>;
using Framebuffer = Name<deleteFramebuffer>;
using Renderbuffer = Name<deleteRenderbuffer>;
using Program = Name<deleteProgram>;

inline Buffer makeBuffer() {
  GLuint id = 0;
  glGenBuffers(1, &id);
  return Buffer(id);
}
inline VertexArray makeVertexArray() {
  GLuint id = 0;
  glGenVertexArrays(1, &id);
  return VertexArray(id);
}
inline Texture makeTexture() {
  GLuint id = 0;
  glGenTextures(1, &id);
  return Texture(id);
}
inline Renderbuffer makeRenderbuffer() {
  GLuint id = 0;
  glGenRenderbuffers(1, &id);
  return Renderbuffer(id);
}
inline Framebuffer makeFramebuffer() {
  GLuint id = 0;
  glGenFramebuffers(1, &id);
  return Framebuffer(id);
}

// Shaders are written once in the subset GLSL 3.30 core and GLSL ES 3.00 share;
// only the first line differs.
enum class Dialect { Desktop330, Es300 };
const char* versionLine(Dialect d);

// What was made since start (main thread only): a frame that compiles a
// program, uploads a texture or grows a buffer pays for it then.
struct Counters {
  long programs = 0;
  long textureUploads = 0;
  long textureBytes = 0;
  long bufferGrows = 0;
  long heapTrims = 0;  // freed heap handed back to the system before a compile
  long compilerReleases = 0;
};
Counters& counters();

// Compiles and links; throws std::runtime_error with the driver's log. First
// gives the system back the heap pages the last compile freed: the driver's
// code generator allocates and frees megabytes per shader, and left in the
// heap those pages add up across a level's first frame to its peak.
Program buildProgram(Dialect d, const char* name, const std::string& vertex,
                     const std::string& fragment);

// Lets the driver drop what its compiler keeps between compiles (a software
// rasteriser holds megabytes of built-in functions); the next buildProgram
// sets that up again in a few milliseconds. Does nothing on a context without
// the call.
void releaseCompiler();

// Replaces what the buffer bound to `target` holds with `bytes` from `data`.
// The old storage is orphaned, since the driver may still be drawing from it,
// and the buffer grows by doubling (counted in counters().bufferGrows), so a
// steady frame reallocates nothing.
void streamUpload(GLenum target, std::size_t& capacity, const void* data, std::size_t bytes);

// Fills the bound 2D texture with 8-bit pixels (1 or 4 channels) and its
// whole mipmap chain, the smaller levels box-filtered here: glGenerateMipmap
// on a software rasteriser draws with internal shaders it compiles on first
// use, tens of milliseconds each, and that showed up as start-up time and as
// hitches when a new kind of picture arrived.
void uploadMipmapped(GLint internalFormat, GLenum format, int channels, int width, int height,
                     const std::uint8_t* pixels);

}  // namespace engine::gl
