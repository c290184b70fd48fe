#include "engine/base/png_writer.h"
#include "engine/platform/screen.h"
#include "tests/support/headless_world.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

std::uint32_t ReadU32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) | (std::uint32_t{b[at + 2]} << 8) |
           b[at + 3];
}

// Bit-by-bit reference, independent of the table-driven encoder.
std::uint32_t ReferenceCrc(const std::uint8_t* p, std::size_t n) {
    std::uint32_t c = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < n; ++i) {
        c ^= p[i];
        for (int k = 0; k < 8; ++k) {
            c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
        }
    }
    return ~c;
}

struct Decoded {
    std::uint32_t width = 0, height = 0;
    std::vector<std::uint8_t> raw; // filter bytes included
};

// Walks the chunks, checks every CRC, and inflates the stored blocks; fails the test on any fault.
Decoded Decode(const std::vector<std::uint8_t>& png) {
    Decoded out;
    const std::uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    EXPECT_TRUE(png.size() > 8 && std::equal(signature, signature + 8, png.begin()));
    std::vector<std::uint8_t> z;
    std::size_t at = 8;
    bool sawEnd = false;
    while (at + 12 <= png.size()) {
        std::uint32_t len = ReadU32(png, at);
        std::string type(png.begin() + at + 4, png.begin() + at + 8);
        EXPECT_LE(at + 12 + len, png.size());
        EXPECT_EQ(ReadU32(png, at + 8 + len), ReferenceCrc(&png[at + 4], len + 4)) << type;
        if (type == "IHDR") {
            out.width = ReadU32(png, at + 8);
            out.height = ReadU32(png, at + 12);
            EXPECT_EQ(png[at + 16], 8);
            EXPECT_EQ(png[at + 17], 6);
        } else if (type == "IDAT") {
            z.insert(z.end(), png.begin() + at + 8, png.begin() + at + 8 + len);
        } else if (type == "IEND") {
            sawEnd = true;
        }
        at += 12 + len;
    }
    EXPECT_TRUE(sawEnd);
    EXPECT_EQ(at, png.size());
    EXPECT_GE(z.size(), 6u);
    EXPECT_EQ((z[0] * 256 + z[1]) % 31, 0) << "zlib header check";
    std::size_t p = 2;
    bool last = false;
    while (!last && p + 5 <= z.size()) {
        last = (z[p] & 1) != 0;
        EXPECT_EQ(z[p] & 0x6, 0) << "stored block";
        std::uint16_t n = static_cast<std::uint16_t>(z[p + 1] | (z[p + 2] << 8));
        std::uint16_t nn = static_cast<std::uint16_t>(z[p + 3] | (z[p + 4] << 8));
        EXPECT_EQ(static_cast<std::uint16_t>(~n), nn);
        out.raw.insert(out.raw.end(), z.begin() + p + 5, z.begin() + p + 5 + n);
        p += 5 + n;
    }
    EXPECT_TRUE(last);
    // Adler-32 by its definition.
    std::uint32_t a = 1, b = 0;
    for (std::uint8_t v : out.raw) {
        a = (a + v) % 65521;
        b = (b + a) % 65521;
    }
    EXPECT_EQ(ReadU32(z, p), (b << 16) | a);
    return out;
}

TEST(PngWriterTest, EncodesRowsAcrossSeveralStoredBlocks) {
    // 200 x 100 RGBA = 80100 raw bytes: two stored blocks.
    const int w = 200, h = 100;
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(w * h * 4));
    for (std::size_t i = 0; i < rgba.size(); ++i) {
        rgba[i] = static_cast<std::uint8_t>(i * 7 + 3);
    }
    Decoded d = Decode(engine::PngWriter::Encode(w, h, rgba));
    EXPECT_EQ(d.width, 200u);
    EXPECT_EQ(d.height, 100u);
    ASSERT_EQ(d.raw.size(), static_cast<std::size_t>((w * 4 + 1) * h));
    for (int y = 0; y < h; ++y) {
        const std::size_t row = static_cast<std::size_t>(y) * (w * 4 + 1);
        ASSERT_EQ(d.raw[row], 0);
        ASSERT_TRUE(
            std::equal(rgba.begin() + y * w * 4, rgba.begin() + (y + 1) * w * 4, d.raw.begin() + row + 1));
    }
    EXPECT_TRUE(engine::PngWriter::Encode(0, 5, {}).empty());
    EXPECT_TRUE(engine::PngWriter::Encode(2, 2, rgba).empty()) << "size mismatch";
}

TEST(PngWriterTest, HeadlessScreenshotIsAValidBlankImageAtScale) {
    test_support::HeadlessWorld world;
    engine::Screen::SetResolution(16, 8, engine::FullScreenMode::Windowed);
    const auto path = std::filesystem::temp_directory_path() / "engine_screenshot_test.png";
    ASSERT_TRUE(engine::Screen::CaptureScreenshot(path.string(), 2));
    std::ifstream file(path, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::filesystem::remove(path);
    Decoded d = Decode(bytes);
    EXPECT_EQ(d.width, 32u);
    EXPECT_EQ(d.height, 16u);
    EXPECT_EQ(d.raw[1 + 3], 255) << "opaque";
    EXPECT_EQ(d.raw[1], 0) << "blank";
    EXPECT_EQ(engine::Screen::refreshRate(), 60);
    EXPECT_FALSE(engine::Screen::CaptureScreenshot("/nonexistent-dir/x.png", 1));
}

} // namespace
