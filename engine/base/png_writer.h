#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace engine {

// A minimal PNG encoder for screenshots: 8-bit RGBA, no filtering, stored (uncompressed) deflate
// blocks. Output is a valid PNG any reader accepts; it is not small for big images.
class PngWriter {
public:
    // `rgba` holds width * height * 4 bytes, rows top to bottom. Empty result on bad sizes.
    static std::vector<std::uint8_t> Encode(int width, int height, std::span<const std::uint8_t> rgba);
    static bool WriteFile(const std::string& path, int width, int height, std::span<const std::uint8_t> rgba);

    static std::uint32_t Crc32(std::span<const std::uint8_t> bytes, std::uint32_t crc = 0);
    static std::uint32_t Adler32(std::span<const std::uint8_t> bytes);
};

} // namespace engine
