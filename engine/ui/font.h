#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace engine {

// A glyph's coverage bitmap (one byte per pixel, rows top to bottom) and where it sits relative to
// the pen position on the baseline: `left` pixels right of the pen, `top` pixels above the baseline.
struct GlyphBitmap {
    int width = 0;
    int height = 0;
    int left = 0;
    int top = 0;
    std::vector<std::uint8_t> coverage;
};

// The one source of text metrics for layout and drawing. Every backend measures through it, so a
// layout computed headless is the layout a window shows. Sizes are in pixels.
class FontMetrics {
public:
    virtual ~FontMetrics() = default;
    // Horizontal pen advance of one code point.
    virtual float Advance(std::string_view font, bool bold, float size, char32_t cp) = 0;
    // Distance from the top of a line to its baseline.
    virtual float Ascent(std::string_view font, bool bold, float size) = 0;
    // Distance between two baselines.
    virtual float LineHeight(std::string_view font, bool bold, float size) = 0;
    // Coverage of one glyph; false when the font has no outline for it.
    virtual bool Render(std::string_view font, bool bold, float size, char32_t cp, GlyphBitmap& out) = 0;
};

// FontMetrics over TrueType files read with FreeType, unhinted so that advances scale linearly with
// the size. Font names map to a regular and a bold file; an unknown name (or an empty one) uses the
// default family (DejaVu Sans). A file that cannot be opened falls back to fixed proportional
// metrics and is logged once.
class FreeTypeFontMetrics : public FontMetrics {
public:
    FreeTypeFontMetrics();
    ~FreeTypeFontMetrics() override;
    FreeTypeFontMetrics(const FreeTypeFontMetrics&) = delete;
    FreeTypeFontMetrics& operator=(const FreeTypeFontMetrics&) = delete;

    // Names a family; later registrations of the same name replace earlier ones.
    void Register(std::string name, std::string regularPath, std::string boldPath);
    // Asked for the file of a font name that was not registered (the fonts catalogue); none keeps the
    // default family. Its answers are remembered.
    using FileResolver = std::function<std::optional<std::string>(std::string_view name)>;
    void SetResolver(FileResolver resolver) { resolver_ = std::move(resolver); }
    static std::string DefaultDirectory();

    float Advance(std::string_view font, bool bold, float size, char32_t cp) override;
    float Ascent(std::string_view font, bool bold, float size) override;
    float LineHeight(std::string_view font, bool bold, float size) override;
    bool Render(std::string_view font, bool bold, float size, char32_t cp, GlyphBitmap& out) override;

private:
    struct Face;
    Face* FaceFor(std::string_view font, bool bold);
    Face* Open(const std::string& path);
    bool SetSize(Face* face, float size);

    void* library_ = nullptr; // FT_Library; kept opaque so no FreeType header leaks out
    struct Family {
        std::string regular;
        std::string bold;
    };
    std::map<std::string, Family, std::less<>> families_;
    FileResolver resolver_;
    std::map<std::string, std::unique_ptr<Face>> faces_; // by path; null-face entries mark failures
    std::unordered_map<std::uint64_t, float> advances_;
};

} // namespace engine
