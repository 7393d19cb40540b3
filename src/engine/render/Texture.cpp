#include "engine/render/Texture.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Error.h"

namespace vantor::engine {

namespace {
void CheckSize(int w, int h, int d = 1) {
    if (w <= 0 || h <= 0 || d <= 0) throw ArgumentError("texture size must be positive");
    if (int64_t(w) * h * d > (int64_t(1) << 26)) throw ArgumentError("texture too large");
}
float Quantise(float v) { return std::round(std::clamp(v, 0.0f, 1.0f) * 255.0f) / 255.0f; }
}  // namespace

Texture::~Texture() = default;

Texture2D::Texture2D(int w, int h, TextureFormat f) : format_(f) {
    CheckSize(w, h);
    width_ = w;
    height_ = h;
    data_.assign(size_t(w) * h * 4, 0.0f);
}

Color Texture2D::Texel(int x, int y) const {
    x = std::clamp(x, 0, width_ - 1);
    y = std::clamp(y, 0, height_ - 1);
    const float* p = &data_[(size_t(y) * width_ + x) * 4];
    return Color(p[0], p[1], p[2], p[3]);
}
Color Texture2D::GetPixel(int x, int y) const { return Texel(x, y); }

Color Texture2D::GetPixelBilinear(float u, float v) const {
    float fx = u * width_ - 0.5f, fy = v * height_ - 0.5f;
    if (filterMode == FilterMode::Point) return Texel(int(std::floor(u * width_)), int(std::floor(v * height_)));
    int x0 = int(std::floor(fx)), y0 = int(std::floor(fy));
    float tx = fx - x0, ty = fy - y0;
    Color a = Color::Lerp(Texel(x0, y0), Texel(x0 + 1, y0), tx);
    Color b = Color::Lerp(Texel(x0, y0 + 1), Texel(x0 + 1, y0 + 1), tx);
    return Color::Lerp(a, b, ty);
}

void Texture2D::SetPixel(int x, int y, Color c) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    float* p = &data_[(size_t(y) * width_ + x) * 4];
    float in[4] = {c.r, c.g, c.b, c.a};
    for (int i = 0; i < 4; ++i) p[i] = format_ == TextureFormat::RGBA32 ? Quantise(in[i]) : in[i];
}

std::vector<Color> Texture2D::GetPixels() const {
    std::vector<Color> out;
    out.reserve(size_t(width_) * height_);
    for (int y = 0; y < height_; ++y)
        for (int x = 0; x < width_; ++x) out.push_back(Texel(x, y));
    return out;
}

void Texture2D::SetPixels(std::span<const Color> c) {
    if (c.size() != size_t(width_) * height_)
        throw ArgumentError("SetPixels: " + std::to_string(c.size()) + " colours for a " + std::to_string(width_) +
                            "x" + std::to_string(height_) + " texture");
    for (int y = 0; y < height_; ++y)
        for (int x = 0; x < width_; ++x) SetPixel(x, y, c[size_t(y) * width_ + x]);
}

Texture3D::Texture3D(int n) {
    CheckSize(n, n, n);
    width_ = height_ = depth_ = n;
    data_.assign(size_t(n) * n * n * 4, 0);
}

void Texture3D::SetPixels(std::span<const Color> c) {
    size_t n = size_t(depth_) * depth_ * depth_;
    if (c.size() != n)
        throw ArgumentError("SetPixels: " + std::to_string(c.size()) + " colours for a " + std::to_string(depth_) +
                            "³ texture");
    for (size_t i = 0; i < n; ++i) {
        float in[4] = {c[i].r, c[i].g, c[i].b, c[i].a};
        for (int k = 0; k < 4; ++k) data_[i * 4 + k] = uint8_t(std::lround(std::clamp(in[k], 0.0f, 1.0f) * 255));
    }
}

Color Texture3D::GetPixel(int x, int y, int z) const {
    int n = depth_;
    x = std::clamp(x, 0, n - 1), y = std::clamp(y, 0, n - 1), z = std::clamp(z, 0, n - 1);
    const uint8_t* p = &data_[((size_t(z) * n + y) * n + x) * 4];
    return Color(p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f);
}

std::vector<Color> Texture3D::GetPixels() const {
    std::vector<Color> out;
    for (int z = 0; z < depth_; ++z)
        for (int y = 0; y < depth_; ++y)
            for (int x = 0; x < depth_; ++x) out.push_back(GetPixel(x, y, z));
    return out;
}

VANTOR_DEFINE_TYPE(Texture, "Texture")
void Texture::Bind(ClassBuilder<Texture>& b) {
    b.Abstract()
        .Property("width", &Texture::width)
        .Property("height", &Texture::height)
        .Field("filterMode", &Texture::filterMode, PropNone);
}

VANTOR_DEFINE_TYPE(Texture2D, "Texture2D")
void Texture2D::Bind(ClassBuilder<Texture2D>& b) {
    b.Method("GetPixel", &Texture2D::GetPixel)
        .Method("GetPixelBilinear", &Texture2D::GetPixelBilinear)
        .Method("SetPixel", &Texture2D::SetPixel)
        .Method("Apply", &Texture2D::Apply);
}

VANTOR_DEFINE_TYPE(Texture3D, "Texture3D")
void Texture3D::Bind(ClassBuilder<Texture3D>& b) {
    b.Property("depth", &Texture3D::depth).Method("Apply", &Texture3D::Apply);
}

}  // namespace vantor::engine
