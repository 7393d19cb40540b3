#include "assets/BundleDefaultDecryptor.h"

#include <algorithm>
#include <memory>
#include <optional>

#include "engine/core/RuntimeState.h"
#include "framework/data/CryptoLibrary.h"

namespace vantor::assets {

namespace {

struct Settings {
    std::optional<std::string> password;
    std::optional<std::vector<uint8_t>> salt;
};

engine::StateSlot<Settings> settingsState;

Settings& settings() { return settingsState.Get("BundleDefaultDecryptor"); }

}  // namespace

VANTOR_STATE(kBundleDefaultDecryptorState, "BundleDefaultDecryptor", settingsState);

namespace {

using CoreFoundation::Crypto;
using CoreFoundation::CryptoLibrary;

std::vector<uint8_t> Sha1(const uint8_t* a, size_t an, const uint8_t* b = nullptr, size_t bn = 0) {
    const CryptoLibrary& c = Crypto();
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(c.mdCtxNew(), c.mdCtxFree);
    std::vector<uint8_t> out(20);
    unsigned int n = 0;
    if (!ctx || c.digestInit(ctx.get(), c.sha1(), nullptr) != 1 || c.digestUpdate(ctx.get(), a, an) != 1 ||
        (bn && c.digestUpdate(ctx.get(), b, bn) != 1) || c.digestFinal(ctx.get(), out.data(), &n) != 1)
        throw Error("SHA-1 failed");
    return out;
}

std::vector<uint8_t> Run(const std::vector<uint8_t>& in, bool encrypt) {
    Settings& s = settings();
    if (!s.password || !s.salt) throw InvalidOperationError("the bundle cipher's password and salt are not configured");
    BundleDefaultDecryptor::PasswordDeriveBytes gen(*s.password, *s.salt, 100);
    std::vector<uint8_t> key = gen.GetBytes(32);
    std::vector<uint8_t> iv = gen.GetBytes(16);
    const CryptoLibrary& c = Crypto();
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(c.cipherCtxNew(), c.cipherCtxFree);
    if (!ctx || c.cipherInit(ctx.get(), c.aes256cbc(), nullptr, key.data(), iv.data(), encrypt ? 1 : 0) != 1)
        throw Error("the bundle cipher cannot start");
    if (in.size() > size_t(INT32_MAX) - 32) throw FormatError("the bundle cipher's input is too large");
    std::vector<uint8_t> out(in.size() + 16);
    int n1 = 0, n2 = 0;
    if (c.cipherUpdate(ctx.get(), out.data(), &n1, in.data(), int(in.size())) != 1 ||
        c.cipherFinal(ctx.get(), out.data() + n1, &n2) != 1)
        throw FormatError(encrypt ? "bundle encryption failed" : "bundle decryption failed: wrong length or padding");
    out.resize(size_t(n1 + n2));
    return out;
}

}  // namespace

BundleDefaultDecryptor::PasswordDeriveBytes::PasswordDeriveBytes(const std::string& password,
                                                                 const std::vector<uint8_t>& salt, int iterations) {
    base_ = Sha1(reinterpret_cast<const uint8_t*>(password.data()), password.size(), salt.data(), salt.size());
    for (int i = 1; i < iterations - 1; ++i) base_ = Sha1(base_.data(), base_.size());
}

std::vector<uint8_t> BundleDefaultDecryptor::PasswordDeriveBytes::ComputeBytes(size_t cb) {
    std::vector<uint8_t> out;
    while (out.size() < cb || out.empty()) {
        std::string prefix = prefix_ > 0 ? std::to_string(prefix_) : std::string();
        if (prefix_ > 999) throw InvalidOperationError("too many derived bytes requested");
        ++prefix_;
        std::vector<uint8_t> block =
            Sha1(reinterpret_cast<const uint8_t*>(prefix.data()), prefix.size(), base_.data(), base_.size());
        out.insert(out.end(), block.begin(), block.end());
    }
    return out;
}

std::vector<uint8_t> BundleDefaultDecryptor::PasswordDeriveBytes::GetBytes(size_t cb) {
    std::vector<uint8_t> out(cb);
    size_t ib = 0;
    if (!extra_.empty()) {
        ib = extra_.size() - extraCount_;
        if (ib >= cb) {
            std::copy_n(extra_.begin() + ptrdiff_t(extraCount_), cb, out.begin());
            if (ib > cb) extraCount_ += cb;
            else extra_.clear();
            return out;
        }
        // The generator reads the rest from offset `ib`, not from where the rest begins; a call
        // sequence that would read past the kept block is refused, as the platform's copy would be.
        if (2 * ib > extra_.size()) throw InvalidOperationError("derived bytes requested past the kept block");
        std::copy_n(extra_.begin() + ptrdiff_t(ib), ib, out.begin());
        extra_.clear();
    }
    std::vector<uint8_t> rgb = ComputeBytes(cb - ib);
    std::copy_n(rgb.begin(), cb - ib, out.begin() + ptrdiff_t(ib));
    if (rgb.size() + ib > cb) {
        extra_ = std::move(rgb);
        extraCount_ = cb - ib;
    }
    return out;
}

void BundleDefaultDecryptor::Configure(std::string password, std::vector<uint8_t> salt) {
    settings().password = std::move(password);
    settings().salt = std::move(salt);
}

bool BundleDefaultDecryptor::IsConfigured() { return settings().password && settings().salt; }

std::vector<uint8_t> BundleDefaultDecryptor::AESDecrypt(const std::vector<uint8_t>& datas) { return Run(datas, false); }
std::vector<uint8_t> BundleDefaultDecryptor::Encrypt(const std::vector<uint8_t>& datas) { return Run(datas, true); }

}  // namespace vantor::assets
