#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "assets/BundleDatabase.h"

namespace vantor::assets {

// The default bundle cipher: AES-256-CBC with PKCS#7 padding, key and IV derived from a password
// and a salt by the password-derived-bytes generator below. The password and salt are settings
// with no built-in value: until Configure has set both, every call throws InvalidOperationError.
// Cipher faults (wrong length, bad padding) throw FormatError.
class BundleDefaultDecryptor : public IBundleDecryptor {
public:
    std::vector<uint8_t> Decrypt(const std::vector<uint8_t>& bytes) override { return AESDecrypt(bytes); }

    static void Configure(std::string password, std::vector<uint8_t> salt);
    static bool IsConfigured();

    static std::vector<uint8_t> AESDecrypt(const std::vector<uint8_t>& datas);
    static std::vector<uint8_t> Encrypt(const std::vector<uint8_t>& datas);

    // PBKDF1 with SHA-1 stretched past one hash the way the platform's generator does it.
    // base = SHA1^(iterations-1)(password || salt); block 0 = SHA1(base) (plain PBKDF1), block n > 0
    // = SHA1(decimal n in ASCII || base). GetBytes hands out blocks in order and keeps the rest of
    // the last block; a later call that needs more than that rest takes its first part from the
    // rest at the offset (rest length) rather than where the rest begins, then continues with the
    // next block. For the 32-byte key and then the 16-byte IV: key = block0 || block1[0..12),
    // IV = block0[8..16) || block2[0..8).
    class PasswordDeriveBytes {
    public:
        PasswordDeriveBytes(const std::string& password, const std::vector<uint8_t>& salt, int iterations = 100);
        std::vector<uint8_t> GetBytes(size_t cb);

    private:
        std::vector<uint8_t> ComputeBytes(size_t cb);
        std::vector<uint8_t> base_;
        std::vector<uint8_t> extra_;
        size_t extraCount_ = 0;
        int prefix_ = 0;
    };
};

}  // namespace vantor::assets
