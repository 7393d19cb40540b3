#pragma once
#include <cstdint>
#include <span>
#include <vector>

#include "engine/core/Object.h"
#include "engine/core/TypeRegistry.h"
#include "engine/math/Color.h"

namespace vantor::engine {

enum class TextureFormat { RGBA32 = 4, RGBAFloat = 20 };
enum class FilterMode { Point = 0, Bilinear = 1, Trilinear = 2 };
enum class TextureWrapMode { Repeat = 0, Clamp = 1 };

// Base of every texture: a size, a filter and a wrap mode.
class Texture : public Object {
    VANTOR_OBJECT(Texture, Object)
public:
    ~Texture() override;
    int width() const { return width_; }
    int height() const { return height_; }
    FilterMode filterMode = FilterMode::Bilinear;
    TextureWrapMode wrapMode = TextureWrapMode::Repeat;

protected:
    Texture() = default;
    int width_ = 0, height_ = 0;
};

// A 2D texture in RGBA8 (RGBA32) or RGBA32F (RGBAFloat), with readable pixels. Sizes <= 0 and
// pixel arrays of the wrong length are refused with ArgumentError.
class Texture2D final : public Texture {
    VANTOR_OBJECT(Texture2D, Texture)
public:
    Texture2D() : Texture2D(1, 1) {}
    Texture2D(int width, int height, TextureFormat format = TextureFormat::RGBA32);
    TextureFormat format() const { return format_; }

    Color GetPixel(int x, int y) const;  // clamped to the edges
    // At normalised (u, v): the nearest texel for Point, else bilinear between texel centres.
    Color GetPixelBilinear(float u, float v) const;
    void SetPixel(int x, int y, Color c);
    std::vector<Color> GetPixels() const;
    void SetPixels(std::span<const Color> colors);  // exactly width * height
    void Apply() { ++uploads_; }
    int uploadCount() const { return uploads_; }

private:
    Color Texel(int x, int y) const;
    TextureFormat format_;
    std::vector<float> data_;  // RGBA, rows bottom up; RGBA32 rounds to 1/255 on store
    int uploads_ = 0;
};

// A cube of N x N x N RGBA8 texels (colour lookup tables).
class Texture3D final : public Texture {
    VANTOR_OBJECT(Texture3D, Texture)
public:
    Texture3D() : Texture3D(1) {}
    explicit Texture3D(int size);
    int depth() const { return depth_; }
    void SetPixels(std::span<const Color> colors);  // exactly N³, x fastest then y then z
    std::vector<Color> GetPixels() const;
    Color GetPixel(int x, int y, int z) const;
    void Apply() { ++uploads_; }
    int uploadCount() const { return uploads_; }

private:
    int depth_ = 0;
    std::vector<uint8_t> data_;
    int uploads_ = 0;
};

}  // namespace vantor::engine

VANTOR_ENUM_TYPE(vantor::engine::TextureFormat, "TextureFormat",
                 {{"RGBA32", vantor::engine::TextureFormat::RGBA32},
                  {"RGBAFloat", vantor::engine::TextureFormat::RGBAFloat}})
VANTOR_ENUM_TYPE(vantor::engine::FilterMode, "FilterMode",
                 {{"Point", vantor::engine::FilterMode::Point},
                  {"Bilinear", vantor::engine::FilterMode::Bilinear},
                  {"Trilinear", vantor::engine::FilterMode::Trilinear}})
