// Covers scaled down to a box: sizes and aspect kept, never scaled up, transparency kept, and
// data that cannot or must not be decoded refused with a text instead of a crash.
#include <gtest/gtest.h>

#include <boost/crc.hpp>
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <filesystem>

#include "common/files.hpp"
#include "image/scale_image.hpp"
#include "support/fixture_library.hpp"
#include "support/image_size.hpp"
#include "support/temp_dir.hpp"

namespace {

using test_support::ImageSize;

std::string fixture_image(const std::string& extension, int width, int height) {
  const test_support::TempDir dir;
  const std::filesystem::path path = dir.path() / ("image." + extension);
  test_support::write_image(path, width, height);
  return *common::read_file(path);
}

std::string big_endian(std::uint32_t value) {
  return {static_cast<char>(value >> 24), static_cast<char>(value >> 16), static_cast<char>(value >> 8),
          static_cast<char>(value)};
}

std::string png_chunk(const std::string& type, const std::string& data) {
  boost::crc_32_type crc;
  crc.process_bytes(type.data(), type.size());
  crc.process_bytes(data.data(), data.size());
  return big_endian(static_cast<std::uint32_t>(data.size())) + type + data + big_endian(crc.checksum());
}

// A valid PNG file of a few dozen bytes that declares width x height pixels of 8-bit RGB.
std::string png_declaring(std::uint32_t width, std::uint32_t height) {
  const std::string header = big_endian(width) + big_endian(height) + std::string("\x08\x02\x00\x00\x00", 5);
  const std::string empty_zlib("\x78\x9c\x03\x00\x00\x00\x00\x01", 8);
  return std::string("\x89PNG\r\n\x1a\n", 8) + png_chunk("IHDR", header) + png_chunk("IDAT", empty_zlib) +
         png_chunk("IEND", "");
}

struct ScaleCase {
  const char* format;
  int width, height, max_side;
  std::optional<ImageSize> scaled;  // nothing: the original is small enough
};

TEST(ScaleImage, FitsTheLongerSideKeepingTheAspectAndNeverEnlarges) {
  const ScaleCase cases[] = {
      {"jpg", 1200, 800, 256, ImageSize{256, 171}},
      {"jpg", 800, 1200, 512, ImageSize{341, 512}},
      {"png", 1000, 1000, 128, ImageSize{128, 128}},
      {"png", 600, 300, 512, ImageSize{512, 256}},
      {"jpg", 2000, 10, 128, ImageSize{128, 1}},  // a sliver keeps a row
      {"jpg", 512, 512, 512, std::nullopt},       // exactly the box
      {"png", 100, 50, 1024, std::nullopt},       // smaller than the box
  };
  for (const ScaleCase& c : cases) {
    const std::string what = std::string(c.format) + " " + std::to_string(c.width) + "x" + std::to_string(c.height) +
                             " to " + std::to_string(c.max_side);
    const std::string original = fixture_image(c.format, c.width, c.height);
    const auto result = image::scale_down(original, c.max_side);
    ASSERT_TRUE(result.has_value()) << what << ": " << result.error();
    if (!c.scaled) {
      EXPECT_EQ(*result, std::nullopt) << what;
      continue;
    }
    ASSERT_TRUE(result->has_value()) << what;
    EXPECT_EQ(test_support::image_size(**result), c.scaled) << what;
    EXPECT_EQ(image::encoded_mime(**result), "image/jpeg") << what << ": opaque images become JPEG";
  }
}

// A translucent PNG of width x height pixels, made by gdk-pixbuf's own writer.
std::string translucent_png(int width, int height) {
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, width, height);
  gdk_pixbuf_fill(pixbuf, 0x3050a080);
  gchar* buffer = nullptr;
  gsize length = 0;
  EXPECT_TRUE(gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &length, "png", nullptr, nullptr));
  std::string bytes(buffer, length);
  g_free(buffer);
  g_object_unref(pixbuf);
  return bytes;
}

TEST(ScaleImage, TranslucentImagesStayPng) {
  const auto scaled = image::scale_down(translucent_png(400, 300), 256);
  ASSERT_TRUE(scaled && *scaled);
  EXPECT_EQ(image::encoded_mime(**scaled), "image/png");
  EXPECT_EQ(test_support::image_size(**scaled), (ImageSize{256, 192}));
}

TEST(ScaleImage, RefusesBrokenAndOversizedImagesWithAText) {
  const std::string jpeg = fixture_image("jpg", 1200, 800);
  struct BadCase {
    const char* what;
    std::string bytes;
    image::ScaleLimits limits;
    const char* error_start;
  };
  const BadCase cases[] = {
      {"only the JPEG header", jpeg.substr(0, 200), {}, "cannot decode the image"},
      {"not an image", std::string(5000, 'x'), {}, "cannot decode the image"},
      {"empty", "", {}, "cannot decode the image"},
      {"PNG declaring 100000 x 100000 pixels", png_declaring(100000, 100000), {}, "image too large"},
      {"PNG declaring 30000 x 30000 pixels", png_declaring(30000, 30000), {}, "image too large"},
      {"more pixels than the limit", jpeg, {.max_pixels = 1200 * 800 - 1}, "image too large"},
  };
  for (const BadCase& c : cases) {
    const auto result = image::scale_down(c.bytes, 256, c.limits);
    ASSERT_FALSE(result.has_value()) << c.what;
    EXPECT_TRUE(result.error().starts_with(c.error_start)) << c.what << ": " << result.error();
  }
  EXPECT_TRUE(image::scale_down(jpeg, 256, {.max_pixels = 1200 * 800}).has_value()) << "the limit itself passes";

  // Half a JPEG file is shown as far as it goes, as browsers show it.
  const auto truncated = image::scale_down(jpeg.substr(0, jpeg.size() / 2), 256);
  ASSERT_TRUE(truncated && *truncated) << (truncated ? "" : truncated.error());
  EXPECT_EQ(test_support::image_size(**truncated), (ImageSize{256, 171}));
}

}  // namespace
