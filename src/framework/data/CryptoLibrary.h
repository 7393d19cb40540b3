#pragma once
// libcrypto, opened the first time a run needs it (an encrypted bundle, a script's MD5): most runs
// never do, and the library costs every start-up its loading and initialisation. Typed from
// OpenSSL's own header; only the names are looked up.
#include <openssl/evp.h>

#include "engine/core/SharedLibrary.h"

namespace vantor::CoreFoundation {

struct CryptoLibrary {
    // Opens the libcrypto of the headers' version; throws engine::LibraryError naming it when missing.
    CryptoLibrary();

    engine::SharedLibrary lib;
    decltype(&::EVP_MD_CTX_new) mdCtxNew;
    decltype(&::EVP_MD_CTX_free) mdCtxFree;
    decltype(&::EVP_sha1) sha1;
    decltype(&::EVP_md5) md5;
    decltype(&::EVP_Digest) digest;
    decltype(&::EVP_DigestInit_ex) digestInit;
    decltype(&::EVP_DigestUpdate) digestUpdate;
    decltype(&::EVP_DigestFinal_ex) digestFinal;
    decltype(&::EVP_CIPHER_CTX_new) cipherCtxNew;
    decltype(&::EVP_CIPHER_CTX_free) cipherCtxFree;
    decltype(&::EVP_aes_256_cbc) aes256cbc;
    decltype(&::EVP_CipherInit_ex) cipherInit;
    decltype(&::EVP_CipherUpdate) cipherUpdate;
    decltype(&::EVP_CipherFinal_ex) cipherFinal;
};

// The process's one copy, opened on the first call (a failed open is tried again by the next).
// Read-only once made, so every runtime and thread shares it.
const CryptoLibrary& Crypto();

}  // namespace vantor::CoreFoundation
