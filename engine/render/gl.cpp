#include "engine/render/gl.h"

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

Program buildProgram(Dialect d, const char* name, const std::string& vertex,
                     const std::string& fragment) {
  const std::string head = std::string(versionLine(d)) +
                           "precision highp float;\nprecision highp int;\n"
                           "precision highp sampler2D;\nprecision highp sampler2DShadow;\n";
  GLuint vs = compile(GL_VERTEX_SHADER, name, head + vertex);
  GLuint fs = 0;
  try {
    fs = compile(GL_FRAGMENT_SHADER, name, head + fragment);
  } catch (...) {
    glDeleteShader(vs);
    throw;
  }
  GLuint p = glCreateProgram();
  glAttachShader(p, vs);
  glAttachShader(p, fs);
  glLinkProgram(p);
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

}  // namespace engine::gl
