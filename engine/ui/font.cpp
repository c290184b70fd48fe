/*
 * Measures and rasterises text with FreeType. A public call turns a font name and weight into a
 * loaded face through FaceFor, which picks a file path, and Open, which loads that path once and
 * keeps the result. Advance and Render then set the face to the wanted size before loading a
 * glyph, while Ascent and LineHeight scale the face's design units and need no size. Faces and
 * measured advances are kept as long as the object lives.
 */
#include "engine/ui/font.h"

#include "engine/base/log.h"

#include <cmath>
#include <ft2build.h>
#include FT_FREETYPE_H

namespace engine {

namespace {
constexpr const char* kDefaultFamily = "DejaVuSans";

// Rounded to 1/64 px so that measuring stays deterministic and cache keys stay small.
std::uint32_t SizeKey(float size) {
    // Size 16 gives key 1024, and so does 16.004 (1024.256, rounded). A negative size counts as 0,
    // which keeps the cast to unsigned defined.
    return static_cast<std::uint32_t>(std::lround(std::max(size, 0.0f) * 64.0f));
}
} // namespace

struct FreeTypeFontMetrics::Face {
    FT_Face face = nullptr;
    // Number of the face in opening order; it stands for the path in the keys of advances_.
    std::uint32_t index = 0;
    // Size key last set on the face, so that SetSize can skip repeated FreeType calls.
    std::uint32_t currentSize = 0;
};

FreeTypeFontMetrics::FreeTypeFontMetrics() {
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) {
        Log::Error("Couldn't start the font library");
        library = nullptr;
    }
    library_ = library;
    const std::string dir = DefaultDirectory();
    // FaceFor falls back to this family without checking that lookup, so it has to be registered
    // before anything is measured.
    Register(kDefaultFamily, dir + "/DejaVuSans.ttf", dir + "/DejaVuSans-Bold.ttf");
}

FreeTypeFontMetrics::~FreeTypeFontMetrics() {
    // Faces go before the library: FT_Done_FreeType also destroys the faces still open, and an
    // FT_Done_Face after it would touch freed memory.
    for (auto& [path, face] : faces_) {
        if (face && face->face != nullptr) {
            FT_Done_Face(face->face);
        }
    }
    if (library_ != nullptr) {
        FT_Done_FreeType(static_cast<FT_Library>(library_));
    }
}

std::string FreeTypeFontMetrics::DefaultDirectory() {
    return "/usr/share/fonts/truetype/dejavu";
}

void FreeTypeFontMetrics::Register(std::string name, std::string regularPath, std::string boldPath) {
    families_[std::move(name)] = Family{std::move(regularPath), std::move(boldPath)};
}

FreeTypeFontMetrics::Face* FreeTypeFontMetrics::Open(const std::string& path) {
    auto it = faces_.find(path);
    if (it != faces_.end()) {
        return it->second.get();
    }
    auto face = std::make_unique<Face>();
    // Failed paths get an entry too and none is ever erased, so two faces never share an index.
    face->index = static_cast<std::uint32_t>(faces_.size());
    if (library_ == nullptr ||
        FT_New_Face(static_cast<FT_Library>(library_), path.c_str(), 0, &face->face) != 0) {
        Log::Error("Couldn't open font " + path);
        faces_.emplace(path, nullptr);
        return nullptr;
    }
    Face* raw = face.get();
    faces_.emplace(path, std::move(face));
    return raw;
}

FreeTypeFontMetrics::Face* FreeTypeFontMetrics::FaceFor(std::string_view font, bool bold) {
    auto it = families_.find(font);
    if (it == families_.end() && resolver_ && !font.empty()) {
        // A catalogue font: its bold face is the entry named "<name>-Bold" when there is one.
        const auto regular = resolver_(font);
        // Without a bold file the regular one serves both weights. Nothing is stored when the
        // regular file is not found, so the resolver is asked again next time.
        if (regular) {
            const auto boldFile = resolver_(std::string(font) + "-Bold");
            it =
                families_.emplace(std::string(font), Family{*regular, boldFile ? *boldFile : *regular}).first;
        }
    }
    if (it == families_.end()) {
        it = families_.find(kDefaultFamily);
    }
    return Open(bold ? it->second.bold : it->second.regular);
}

bool FreeTypeFontMetrics::SetSize(Face* face, float size) {
    const std::uint32_t key = SizeKey(size);
    if (face->currentSize == key) {
        return true;
    }
    // The key is already in FreeType's 26.6 fixed point, and at 72 dpi a point is a pixel, so 1024
    // asks for 16 pixels. A width of 0 means the same as the height.
    if (FT_Set_Char_Size(face->face, 0, static_cast<FT_F26Dot6>(key), 72, 72) != 0) {
        return false;
    }
    face->currentSize = key;
    return true;
}

float FreeTypeFontMetrics::Advance(std::string_view font, bool bold, float size, char32_t cp) {
    if (cp == 0x200B || cp == '\n') {
        return 0.0f; // zero-width space (used by the rich-text escaper) and line breaks
    }
    Face* face = FaceFor(font, bold);
    if (face == nullptr) {
        return size * 0.5f;
    }
    // The face index starts at bit 56, the size key at bit 24, and the code point takes the low 24
    // bits.
    const std::uint64_t key = (static_cast<std::uint64_t>(face->index) << 56) |
                              (static_cast<std::uint64_t>(SizeKey(size)) << 24) | (cp & 0xFFFFFF);
    if (auto it = advances_.find(key); it != advances_.end()) {
        return it->second;
    }
    // This estimate stays when sizing or loading fails, and it is cached like a measured value.
    float advance = size * 0.5f;
    if (SetSize(face, size) && FT_Load_Char(face->face, cp, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) == 0) {
        // linearHoriAdvance is the unhinted advance in 16.16 fixed point: 655360 means 10 pixels.
        advance = static_cast<float>(face->face->glyph->linearHoriAdvance) / 65536.0f;
    }
    advances_.emplace(key, advance);
    return advance;
}

float FreeTypeFontMetrics::Ascent(std::string_view font, bool bold, float size) {
    Face* face = FaceFor(font, bold);
    if (face == nullptr || face->face->units_per_EM == 0) {
        return size * 0.8f;
    }
    // Scales font units to pixels: an ascender of 1900 in an em of 2048 units gives about 14.8 at
    // size 16.
    return size * static_cast<float>(face->face->ascender) / static_cast<float>(face->face->units_per_EM);
}

float FreeTypeFontMetrics::LineHeight(std::string_view font, bool bold, float size) {
    Face* face = FaceFor(font, bold);
    if (face == nullptr || face->face->units_per_EM == 0) {
        return size * 1.2f;
    }
    return size * static_cast<float>(face->face->height) / static_cast<float>(face->face->units_per_EM);
}

bool FreeTypeFontMetrics::Render(std::string_view font, bool bold, float size, char32_t cp,
                                 GlyphBitmap& out) {
    // Cleared first, so a caller that gets false does not keep an earlier glyph.
    out = GlyphBitmap{};
    Face* face = FaceFor(font, bold);
    if (face == nullptr || !SetSize(face, size) || FT_Load_Char(face->face, cp, FT_LOAD_RENDER) != 0) {
        return false;
    }
    const FT_GlyphSlot slot = face->face->glyph;
    const FT_Bitmap& bitmap = slot->bitmap;
    // The copy below takes one byte per pixel, which holds only for gray bitmaps.
    if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY) {
        return false;
    }
    out.width = static_cast<int>(bitmap.width);
    out.height = static_cast<int>(bitmap.rows);
    out.left = slot->bitmap_left;
    out.top = slot->bitmap_top;
    out.coverage.resize(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height));
    for (int row = 0; row < out.height; ++row) {
        // Source rows are pitch bytes apart, which can exceed the width through padding; the
        // output is packed. The pixels are copied because the next glyph loaded on this face
        // reuses the slot.
        const unsigned char* src = bitmap.buffer + static_cast<std::ptrdiff_t>(row) * bitmap.pitch;
        std::copy(src, src + out.width, out.coverage.begin() + static_cast<std::ptrdiff_t>(row) * out.width);
    }
    return true;
}

} // namespace engine
