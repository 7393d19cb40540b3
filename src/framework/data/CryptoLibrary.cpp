/*
 * Looks up the digest and cipher functions of libcrypto at run time and shares the resulting table
 * through one lazily built object.
 */
#include "framework/data/CryptoLibrary.h"

namespace vantor::CoreFoundation {

// The second macro passes its argument through this one so that the version is expanded before
// being quoted; a version of 3 gives libcrypto.so.3.
#define VANTOR_CRYPTO_TEXT(v) #v
#define VANTOR_CRYPTO_SONAME(v) "libcrypto.so." VANTOR_CRYPTO_TEXT(v)

CryptoLibrary::CryptoLibrary() : lib(VANTOR_CRYPTO_SONAME(OPENSSL_SHLIB_VERSION), "Encryption and digests") {
    lib.Bind(mdCtxNew, "EVP_MD_CTX_new");
    lib.Bind(mdCtxFree, "EVP_MD_CTX_free");
    lib.Bind(sha1, "EVP_sha1");
    lib.Bind(md5, "EVP_md5");
    lib.Bind(digest, "EVP_Digest");
    lib.Bind(digestInit, "EVP_DigestInit_ex");
    lib.Bind(digestUpdate, "EVP_DigestUpdate");
    lib.Bind(digestFinal, "EVP_DigestFinal_ex");
    lib.Bind(cipherCtxNew, "EVP_CIPHER_CTX_new");
    lib.Bind(cipherCtxFree, "EVP_CIPHER_CTX_free");
    lib.Bind(aes256cbc, "EVP_aes_256_cbc");
    lib.Bind(cipherInit, "EVP_CipherInit_ex");
    lib.Bind(cipherUpdate, "EVP_CipherUpdate");
    lib.Bind(cipherFinal, "EVP_CipherFinal_ex");
}

const CryptoLibrary& Crypto() {
    static const CryptoLibrary crypto;
    return crypto;
}

}  // namespace vantor::CoreFoundation
