// Build step: decodes a 32 by 32 PNG into a C++ source of constant RGBA pixels.
// Usage: tv_icon_pixels <icon.png> <out.cpp>
#include <png.h>

#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "config/window_icon.hpp"

namespace {

// Prefixes the tool name to the message and returns exit status 1 for main to pass on.
int fail(const std::string& message) {
  std::cerr << ("tv_icon_pixels: " + message + "\n");
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return fail("usage: tv_icon_pixels <icon.png> <out.cpp>");
  const std::string in_path = argv[1];
  const std::string out_path = argv[2];

  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, in_path.c_str())) return fail(in_path + ": " + image.message);
  // The size is checked from the header alone, before any pixel is decoded; the image is freed
  // here because finish_read is never reached.
  if (image.width != tessavondri::kWindowIconSide || image.height != tessavondri::kWindowIconSide) {
    png_image_free(&image);
    return fail(in_path + " is " + std::to_string(image.width) + "x" + std::to_string(image.height) + ", not 32x32");
  }
  // Asking for RGBA makes libpng convert any colour type to four bytes per pixel, so the buffer
  // holds 32 × 32 × 4 = 4096 bytes.
  image.format = PNG_FORMAT_RGBA;
  std::vector<png_byte> pixels(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return fail(in_path + ": " + image.message);

  std::string source =
      "// Generated from " + in_path + " by tv_icon_pixels.\n"
      "#include \"config/window_icon.hpp\"\n\n"
      "namespace tessavondri {\nnamespace {\n"
      "alignas(4) constexpr std::uint8_t kPixels[kWindowIconBytes] = {";
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    // Sixteen values go on each line, each followed by a comma; the trailing comma before the
    // closing brace is valid C++.
    source += (i % 16 == 0 ? "\n    " : " ") + std::to_string(pixels[i]) + ",";
  }
  source +=
      "\n};\n}  // namespace\n\n"
      "std::span<const std::uint8_t, kWindowIconBytes> window_icon_pixels() { return kPixels; }\n\n"
      "}  // namespace tessavondri\n";

  // A failed open also shows up as a failed flush, so one check covers both.
  std::ofstream out(out_path, std::ios::binary | std::ios::trunc);
  out << source;
  if (!out.flush()) return fail("cannot write " + out_path);
  return 0;
}
