/*
 * Turns shader source into linked programs and moves vertex and pixel data into GL objects that
 * the caller has bound. Both shader stages go through one compile helper, and a failure there or
 * at the link deletes the GL names made so far before it throws, so a caller gets either an owned
 * program or an exception. Uploads, buffer growth and builds add to one shared set of counters,
 * which the renderer compares from frame to frame.
 */
#include "engine/render/gl.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace engine::gl {
namespace {

GLuint compile(GLenum type, const char* name, const std::string& source) {
  GLuint s = glCreateShader(type);
  const char* src = source.c_str();
  glShaderSource(s, 1, &src, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    GLint len = 0;
    glGetShaderiv(s, GL_INFO_LOG_LENGTH, &len);
    // The extra zeroed byte keeps the text terminated even when the driver reports a log length of
    // 0.
    std::vector<char> log(std::size_t(len) + 1);
    glGetShaderInfoLog(s, len, nullptr, log.data());
    glDeleteShader(s);
    throw std::runtime_error(std::string("shader ") + name +
                             (type == GL_VERTEX_SHADER ? " (vertex)" : " (fragment)") + ": " +
                             log.data());
  }
  return s;
}

}  // namespace

const char* versionLine(Dialect d) {
  return d == Dialect::Es300 ? "#version 300 es\n" : "#version 330 core\n";
}

Counters& counters() {
  static Counters c;
  return c;
}

void streamUpload(GLenum target, std::size_t& capacity, const void* data, std::size_t bytes) {
  // From a capacity of 1000, a request for 1200 bytes grows it to 2000, while one for 5000 takes
  // exactly 5000. The capacity must be the one kept for the buffer now bound, as it sizes the new
  // storage.
  if (bytes > capacity) {
    ++counters().bufferGrows;
    capacity = std::max(bytes, capacity * 2);
  }
  glBufferData(target, GLsizeiptr(capacity), nullptr, GL_STREAM_DRAW);
  if (bytes > 0) glBufferSubData(target, 0, GLsizeiptr(bytes), data);
}

void releaseCompiler() {
  // Desktop GL has this call from 4.1 or with the extension; GLES contexts go straight to it.
  if (epoxy_is_desktop_gl() && epoxy_gl_version() < 41 &&
      !epoxy_has_gl_extension("GL_ARB_ES2_compatibility"))
    return;
  glReleaseShaderCompiler();
  ++counters().compilerReleases;
}

Program buildProgram(Dialect d, const char* name, const std::string& vertex,
                     const std::string& fragment) {
  // Counted before compiling, so a build that throws counts too.
  ++counters().programs;
#if defined(__GLIBC__)
  malloc_trim(0);
  ++counters().heapTrims;
#endif
  // GLSL wants the version line ahead of everything else, so callers pass sources without one.
  const std::string head = std::string(versionLine(d)) +
                           "precision highp float;\nprecision highp int;\n"
                           "precision highp sampler2D;\nprecision highp sampler2DShadow;\n";
  GLuint vs = compile(GL_VERTEX_SHADER, name, head + vertex);
  GLuint fs = 0;
  try {
    fs = compile(GL_FRAGMENT_SHADER, name, head + fragment);
  } catch (...) {
    // The vertex shader is a bare GL name with no owner yet, so it would leak if the fragment
    // stage threw.
    glDeleteShader(vs);
    throw;
  }
  GLuint p = glCreateProgram();
  glAttachShader(p, vs);
  glAttachShader(p, fs);
  glLinkProgram(p);
  // Still attached, the shaders are only flagged here; GL frees them along with the program.
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint ok = 0;
  glGetProgramiv(p, GL_LINK_STATUS, &ok);
  if (!ok) {
    GLint len = 0;
    glGetProgramiv(p, GL_INFO_LOG_LENGTH, &len);
    std::vector<char> log(std::size_t(len) + 1);
    glGetProgramInfoLog(p, len, nullptr, log.data());
    glDeleteProgram(p);
    throw std::runtime_error(std::string("shader ") + name + " (link): " + log.data());
  }
  return Program(p);
}

namespace {

// Each texel of the next level is the mean of the 2x2 it covers (a plain box
// filter: a last odd row or column is left out; a side of 1 stays 1).
void halve(const std::uint8_t* src, int w, int h, int channels, std::vector<std::uint8_t>& out) {
  const int nw = std::max(1, w / 2), nh = std::max(1, h / 2);
  const std::size_t stride = std::size_t(w) * std::size_t(channels);
  out.resize(std::size_t(nw) * std::size_t(nh) * std::size_t(channels));
  std::uint8_t* o = out.data();
  for (int y = 0; y < nh; ++y) {
    const std::uint8_t* r0 = src + std::size_t(std::min(2 * y, h - 1)) * stride;
    const std::uint8_t* r1 = src + std::size_t(std::min(2 * y + 1, h - 1)) * stride;
    for (int x = 0; x < nw; ++x) {
      // The clamp matters for a side of 1: with w = 1 both columns are 0, so the texel is averaged
      // with itself. With w = 5, nw is 2 and columns 0 to 3 are read. The + 2 below rounds to
      // nearest: a sum of 7 gives 2, not 1.
      const std::size_t a = std::size_t(std::min(2 * x, w - 1) * channels);
      const std::size_t b = std::size_t(std::min(2 * x + 1, w - 1) * channels);
      for (std::size_t c = 0; c < std::size_t(channels); ++c)
        *o++ = std::uint8_t((r0[a + c] + r0[b + c] + r1[a + c] + r1[b + c] + 2) / 4);
    }
  }
}

}  // namespace

void uploadMipmapped(GLint internalFormat, GLenum format, int channels, int width, int height,
                     const std::uint8_t* pixels) {
  ++counters().textureUploads;
  counters().textureBytes += long(width) * height * channels;
  // Rows are tightly packed; the default alignment of 4 would misread one-channel rows whose width
  // is no multiple of 4.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, internalFormat, width, height, 0, format, GL_UNSIGNED_BYTE,
               pixels);
  std::vector<std::uint8_t> from, to;
  const std::uint8_t* src = pixels;
  int w = width, h = height, level = 0;
  while (w > 1 || h > 1) {
    halve(src, w, h, channels, to);
    // Must shrink just as halve does, or the size given to GL would not match the data. An 8x2
    // picture goes 4x1, 2x1, 1x1 and ends at level 3.
    w = std::max(1, w / 2);
    h = std::max(1, h / 2);
    glTexImage2D(GL_TEXTURE_2D, ++level, internalFormat, w, h, 0, format, GL_UNSIGNED_BYTE,
                 to.data());
    // The level just made becomes the next source, and the older buffer is reused for output, so
    // halve never reads and writes the same memory.
    from.swap(to);
    src = from.data();
  }
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, level);
}

}  // namespace engine::gl
