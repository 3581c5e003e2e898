/*
 * Picture bytes go in through decodePicture, which picks a decoder by the leading bytes and not by
 * a file name; readPictureFile adds loading and a size cap in front of it, and readPng drops the
 * error text. Both decoders read the header, check the dimensions against the limit and only then
 * size the pixel buffer. The JPEG side leaves libjpeg errors by longjmp, so it hands its caller an
 * outcome and plain C data, from which decodePicture makes the message. Writing is separate and
 * goes through stb.
 */
#include "engine/picture.h"

#include <png.h>
#include <stb_image_write.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <new>

// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>

namespace engine {

namespace {

// A picture file bigger than this is not read at all (a 4096×4096 PNG of noise
// is about 64 MiB).
constexpr std::uintmax_t kMaxFileBytes = 80u << 20;
// Progressive JPEGs with thousands of tiny scans take minutes to decode.
constexpr int kMaxJpegScans = 500;

// In this and isJpeg the size test comes first, so input too short for a signature, empty input
// included, is refused without reading past its end.
bool isPng(const unsigned char* data, std::size_t size) {
  static const unsigned char magic[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  return size >= 8 && std::memcmp(data, magic, 8) == 0;
}

bool isJpeg(const unsigned char* data, std::size_t size) {
  return size >= 3 && data[0] == 0xff && data[1] == 0xd8 && data[2] == 0xff;
}

std::string tooLarge(unsigned long w, unsigned long h, PictureLimit limit) {
  return "picture of " + std::to_string(w) + "x" + std::to_string(h) + " is larger than " +
         std::to_string(limit.maxWidth) + "x" + std::to_string(limit.maxHeight);
}

// One side over its limit is enough: 5000x10 fails against 4096x4096 despite its few pixels. Error
// is set only on false.
bool withinLimit(unsigned long w, unsigned long h, PictureLimit limit, std::string& error) {
  if (w == 0 || h == 0) {
    error = "picture of 0 pixels";
    return false;
  }
  // A limit of zero or less refuses every picture. It is tested before the casts, which would turn
  // -1 into a huge unsigned limit.
  if (limit.maxWidth <= 0 || limit.maxHeight <= 0 || w > unsigned(limit.maxWidth) ||
      h > unsigned(limit.maxHeight)) {
    error = tooLarge(w, h, limit);
    return false;
  }
  return true;
}

bool decodePng(const unsigned char* data, std::size_t size, Picture& out, std::string& error,
               PictureLimit limit) {
  png_image image;
  // libpng needs the struct zeroed and the version set before the first call.
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  // Releases libpng's state on each way out, the early returns included.
  struct Free {
    png_image& image;
    ~Free() { png_image_free(&image); }
  } free{image};
  // Reads the header only.
  if (!png_image_begin_read_from_memory(&image, data, size)) {
    error = std::string("damaged PNG: ") + image.message;
    return false;
  }
  if (!withinLimit(image.width, image.height, limit, error)) return false;
  // The format must be set before PNG_IMAGE_SIZE, which computes from it: 100x50 in RGBA gives 100
  // * 50 * 4 = 20000 bytes.
  image.format = PNG_FORMAT_RGBA;
  out.rgba.resize(PNG_IMAGE_SIZE(image));
  // The row stride of 0 means tightly packed rows, top row first, as Picture stores them.
  if (!png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr)) {
    error = std::string("damaged PNG: ") + image.message;
    return false;
  }
  out.width = int(image.width);
  out.height = int(image.height);
  return true;
}

// libjpeg reports errors by calling error_exit, which must not return: it jumps
// back into decodeJpeg. Only plain C data lives across that jump.
struct JpegErrors {
  // Must stay the first member: libjpeg only knows a pointer to mgr, and the handlers cast it back
  // to JpegErrors.
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
  // Filled before the jump; the struct belongs to decodePicture, so the text is still there after
  // decodeJpeg returns.
  char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void jpegFail(j_common_ptr cinfo) {
  auto* errors = reinterpret_cast<JpegErrors*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, errors->message);
  std::longjmp(errors->jump, 1);
}

// Warnings about damaged data (a truncated file shows as grey) are not printed.
void jpegQuiet(j_common_ptr) {}

// libjpeg calls this while it works. Scan 500 still passes; scan 501 leaves through the same jump
// as a decoding error.
void jpegProgress(j_common_ptr cinfo) {
  auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
  if (d->input_scan_number <= kMaxJpegScans) return;
  auto* errors = reinterpret_cast<JpegErrors*>(cinfo->err);
  std::snprintf(errors->message, sizeof errors->message, "more than %d scans", kMaxJpegScans);
  std::longjmp(errors->jump, 1);
}

// Failed has its text in JpegErrors; TooLarge relies on the w and h handed back.
enum class JpegOutcome { Decoded, Failed, TooLarge, NoMemory };

JpegOutcome decodeJpeg(const unsigned char* data, std::size_t size, Picture& out,
                       JpegErrors& errors, PictureLimit limit, unsigned long& w, unsigned long& h) {
  jpeg_decompress_struct cinfo;
  jpeg_progress_mgr progress;
  // Zeroed before setjmp, so the destroy call there also works if creating the decompressor fails.
  std::memset(&cinfo, 0, sizeof cinfo);
  std::memset(&progress, 0, sizeof progress);
  cinfo.err = jpeg_std_error(&errors.mgr);
  errors.mgr.error_exit = jpegFail;
  errors.mgr.output_message = jpegQuiet;
  errors.message[0] = 0;
  // Returns 0 when first called; a later longjmp comes back here with 1, and the decompressor is
  // freed in this one place.
  if (setjmp(errors.jump)) {
    jpeg_destroy_decompress(&cinfo);
    return JpegOutcome::Failed;
  }
  jpeg_create_decompress(&cinfo);
  progress.progress_monitor = jpegProgress;
  // Set after the create call, which clears the struct except for a few fields such as err.
  cinfo.progress = &progress;
  // The bytes are not copied, so data must stay valid until decoding ends.
  jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
  jpeg_read_header(&cinfo, TRUE);
  w = cinfo.image_width;
  h = cinfo.image_height;
  if (w == 0 || h == 0 || limit.maxWidth <= 0 || limit.maxHeight <= 0 ||
      w > unsigned(limit.maxWidth) || h > unsigned(limit.maxHeight)) {
    jpeg_destroy_decompress(&cinfo);
    return JpegOutcome::TooLarge;
  }
  if (cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK) {
    std::snprintf(errors.message, sizeof errors.message, "CMYK pictures are not supported");
    jpeg_destroy_decompress(&cinfo);
    return JpegOutcome::Failed;
  }
  // Must come between reading the header, which sets a default, and starting. This libjpeg-turbo
  // format fills the fourth byte with opaque alpha.
  cinfo.out_color_space = JCS_EXT_RGBA;
  jpeg_start_decompress(&cinfo);
  // Caught here so that the decompressor is destroyed before leaving.
  try {
    out.rgba.resize(std::size_t(cinfo.output_width) * cinfo.output_height * 4);
  } catch (const std::bad_alloc&) {
    jpeg_destroy_decompress(&cinfo);
    return JpegOutcome::NoMemory;
  }
  const std::size_t stride = std::size_t(cinfo.output_width) * 4;
  while (cinfo.output_scanline < cinfo.output_height) {
    // Each read advances output_scanline. At width 100 the stride is 400, so row 2 starts at byte
    // 800.
    JSAMPROW row = out.rgba.data() + cinfo.output_scanline * stride;
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  out.width = int(cinfo.output_width);
  out.height = int(cinfo.output_height);
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return JpegOutcome::Decoded;
}

}  // namespace

bool decodePicture(const void* bytes, std::size_t size, Picture& out, std::string& error,
                   PictureLimit limit) {
  // Releases the old pixels, so bytes must not point into out.rgba.
  out = Picture{};
  auto* data = static_cast<const unsigned char*>(bytes);
  bool ok = false;
  if (isPng(data, size)) {
    ok = decodePng(data, size, out, error, limit);
  } else if (isJpeg(data, size)) {
    JpegErrors errors;
    unsigned long w = 0, h = 0;
    switch (decodeJpeg(data, size, out, errors, limit, w, h)) {
      case JpegOutcome::Decoded: ok = true; break;
      case JpegOutcome::Failed: error = std::string("damaged JPEG: ") + errors.message; break;
      // Called only for its error text.
      case JpegOutcome::TooLarge: withinLimit(w, h, limit, error); break;
      case JpegOutcome::NoMemory: error = "out of memory for the picture"; break;
    }
  } else {
    error = "not a PNG or JPEG picture";
  }
  // A decoder that fails midway may have sized rgba already.
  if (!ok) out = Picture{};
  return ok;
}

bool readPictureFile(const std::string& path, Picture& out, std::string& error,
                     PictureLimit limit) {
  out = Picture{};
  std::error_code ec;
  auto bytes = std::filesystem::file_size(path, ec);
  if (ec) {
    error = path + ": " + ec.message();
    return false;
  }
  // Checked before the buffer is allocated; a file of exactly the maximum size is still read.
  if (bytes > kMaxFileBytes) {
    error = path + ": larger than " + std::to_string(kMaxFileBytes) + " bytes";
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  std::string data(std::size_t(bytes), '\0');
  // A file that shrank since its size was taken gives a short read and fails here.
  if (!in || !in.read(data.data(), std::streamsize(data.size()))) {
    error = path + ": cannot be read";
    return false;
  }
  if (!decodePicture(data.data(), data.size(), out, error, limit)) {
    error = path + ": " + error;
    return false;
  }
  return true;
}

bool writePng(const Picture& image, const std::string& path) {
  // stb reads width * height * 4 bytes, 16 for a 2x2 picture, so a shorter buffer is refused; a
  // longer one is accepted.
  if (image.empty() || image.rgba.size() < std::size_t(image.width) * std::size_t(image.height) * 4)
    return false;
  return stbi_write_png(path.c_str(), image.width, image.height, 4, image.rgba.data(),
                        image.width * 4) != 0;
}

Picture readPng(const std::string& path) {
  Picture out;
  std::string error;
  readPictureFile(path, out, error);
  return out;
}

}  // namespace engine
