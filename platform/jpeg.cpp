#include "platform/jpeg.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>

namespace plat {

namespace {

// libjpeg reports fatal errors through error_exit, which must not return; we jump back to
// the decoder's entry. The functions that set the jump point keep only plain data in
// their frames, so nothing is skipped that needs destroying.
struct ErrorManager {
  jpeg_error_mgr base;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

void ErrorExit(j_common_ptr info) {
  auto* manager = reinterpret_cast<ErrorManager*>(info->err);
  (*info->err->format_message)(info, manager->message);
  std::longjmp(manager->jump, 1);
}

void SilentMessage(j_common_ptr) {}

// Returns 0 on success, 1 on a libjpeg error, 2 for a picture that is too large. `rgb` must
// hold no allocation across the jump: it is sized after the header is read and filled row
// by row, and only touched again after a successful return.
int DecodeInto(const uint8_t* data, size_t size, ErrorManager& errors,
               jpeg_decompress_struct& info, JpegImage& out) {
  info.err = jpeg_std_error(&errors.base);
  errors.base.error_exit = ErrorExit;
  errors.base.output_message = SilentMessage;
  errors.message[0] = '\0';
  if (setjmp(errors.jump) != 0) {
    jpeg_destroy_decompress(&info);
    return 1;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
  jpeg_read_header(&info, TRUE);
  info.out_color_space = JCS_RGB;
  jpeg_calc_output_dimensions(&info);
  const int64_t pixels = int64_t{info.output_width} * info.output_height;
  if (info.output_width == 0 || info.output_height == 0 || pixels > kMaxJpegPixels) {
    jpeg_destroy_decompress(&info);
    return 2;
  }
  out.width = static_cast<int32_t>(info.output_width);
  out.height = static_cast<int32_t>(info.output_height);
  out.rgb.assign(static_cast<size_t>(pixels) * 3, 0);
  jpeg_start_decompress(&info);
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = out.rgb.data() + static_cast<size_t>(info.output_scanline) * out.width * 3;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return 0;
}

}  // namespace

bool DecodeJpeg(const uint8_t* data, size_t size, JpegImage& out, std::string& error) {
  out = JpegImage();
  if (data == nullptr || size < 4) {
    error = "JPEG data too short";
    return false;
  }
  ErrorManager errors;
  jpeg_decompress_struct info;
  std::memset(&info, 0, sizeof info);
  const int rc = DecodeInto(data, size, errors, info, out);
  if (rc == 0) return true;
  error = rc == 2 ? std::string("JPEG picture size out of range") : std::string(errors.message);
  if (error.empty()) error = "JPEG data cannot be decoded";
  out = JpegImage();
  return false;
}

namespace {

int EncodeInto(const uint8_t* rgb, int32_t width, int32_t height, int quality,
               ErrorManager& errors, jpeg_compress_struct& info, unsigned char*& buffer,
               unsigned long& length) {
  info.err = jpeg_std_error(&errors.base);
  errors.base.error_exit = ErrorExit;
  errors.base.output_message = SilentMessage;
  if (setjmp(errors.jump) != 0) {
    jpeg_destroy_compress(&info);
    return 1;
  }
  jpeg_create_compress(&info);
  jpeg_mem_dest(&info, &buffer, &length);
  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(height);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(rgb + static_cast<size_t>(info.next_scanline) * width * 3);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  return 0;
}

}  // namespace

bool EncodeJpeg(const uint8_t* rgb, int32_t width, int32_t height, int quality,
                std::vector<uint8_t>& out) {
  out.clear();
  if (rgb == nullptr || width <= 0 || height <= 0) return false;
  ErrorManager errors;
  jpeg_compress_struct info;
  std::memset(&info, 0, sizeof info);
  unsigned char* buffer = nullptr;
  unsigned long length = 0;
  const int rc = EncodeInto(rgb, width, height, quality, errors, info, buffer, length);
  if (rc == 0 && buffer != nullptr) out.assign(buffer, buffer + length);
  std::free(buffer);
  return rc == 0;
}

}  // namespace plat
