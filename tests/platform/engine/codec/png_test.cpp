#include "platform/engine/codec/png.hpp"

#include "platform/engine/codec/codec_error.hpp"

#include <gtest/gtest.h>

namespace swkit::codec {
namespace {

Image sampleImage(int width, int height) {
  Image image{width, height, {}};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      image.rgba.push_back(static_cast<std::uint8_t>(x * 40));
      image.rgba.push_back(static_cast<std::uint8_t>(y * 90));
      image.rgba.push_back(static_cast<std::uint8_t>(255 - x - y));
      image.rgba.push_back(static_cast<std::uint8_t>(x == y ? 0 : 128 + x));
    }
  }
  return image;
}

std::uint32_t crc32(const std::uint8_t* data, std::size_t size) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    for (int k = 0; k < 8; ++k) {
      crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
  }
  return ~crc;
}

void putBigEndian(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) {
    bytes[at + i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
  }
}

TEST(Png, RoundTripKeepsEveryPixel) {
  const Image image = sampleImage(5, 3);
  const std::vector<std::uint8_t> png = encodePng(image);
  ASSERT_GE(png.size(), 8u);
  EXPECT_EQ(png[1], 'P');
  const Image back = decodePng(png);
  EXPECT_EQ(back.width, 5);
  EXPECT_EQ(back.height, 3);
  EXPECT_EQ(back.rgba, image.rgba);
}

TEST(Png, EncoderRefusesInconsistentImages) {
  EXPECT_THROW((void)encodePng(Image{0, 3, {}}), CodecError);
  EXPECT_THROW((void)encodePng(Image{-1, 1, {1, 2, 3, 4}}), CodecError);
  Image shortData = sampleImage(2, 2);
  shortData.rgba.pop_back();
  EXPECT_THROW((void)encodePng(shortData), CodecError);
}

TEST(Png, ImagesOverThePixelLimitAreRefused) {
  const std::vector<std::uint8_t> png = encodePng(sampleImage(10, 6));
  EXPECT_NO_THROW((void)decodePng(png, PngLimits{60}));
  try {
    (void)decodePng(png, PngLimits{59});
    ADD_FAILURE() << "accepted an image over the limit";
  } catch (const CodecError& error) {
    EXPECT_NE(std::string_view(error.what()).find("limit"), std::string_view::npos) << error.what();
  }

  // A header claiming 5000 x 5000 with almost no data behind it is refused under the default
  // limit before any pixel memory is reserved.
  std::vector<std::uint8_t> huge = encodePng(sampleImage(1, 1));
  // IHDR data starts at byte 16 (8 signature, 4 length, 4 type); its CRC follows the 13 bytes.
  putBigEndian(huge, 16, 5000);
  putBigEndian(huge, 20, 5000);
  putBigEndian(huge, 29, crc32(huge.data() + 12, 17));
  try {
    (void)decodePng(huge);
    ADD_FAILURE() << "accepted a 5000x5000 header";
  } catch (const CodecError& error) {
    EXPECT_NE(std::string_view(error.what()).find("5000x5000 exceeds the limit"), std::string_view::npos)
        << error.what();
  }
}

TEST(Png, CorruptOrCutDataIsAClearError) {
  const Image image = sampleImage(4, 4);
  const std::vector<std::uint8_t> png = encodePng(image);

  EXPECT_THROW((void)decodePng({}), CodecError);
  const std::vector<std::uint8_t> notPng{'n', 'o', 't', ' ', 'a', ' ', 'p', 'n', 'g', '!'};
  EXPECT_THROW((void)decodePng(notPng), CodecError);

  // Every chunk carries a CRC, so any flipped byte is caught, and a file cut anywhere up to the
  // trailing IEND chunk's own CRC is refused. Only a cut inside that last CRC (the pixels
  // complete and checked) may decode, and then to the exact image.
  for (std::size_t at = 0; at < png.size(); ++at) {
    std::vector<std::uint8_t> bad = png;
    bad[at] ^= 0x5A;
    EXPECT_THROW((void)decodePng(bad), CodecError) << "flipped byte " << at;
  }
  for (std::size_t size = 0; size < png.size(); ++size) {
    const std::vector<std::uint8_t> cut(png.begin(), png.begin() + static_cast<long>(size));
    if (size < png.size() - 4) {
      EXPECT_THROW((void)decodePng(cut), CodecError) << "cut at " << size;
    } else {
      try {
        EXPECT_EQ(decodePng(cut).rgba, image.rgba) << "cut at " << size;
      } catch (const CodecError&) {}
    }
  }
}

}  // namespace
}  // namespace swkit::codec
