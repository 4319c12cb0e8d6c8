// OpenSSL's crypto library, loaded when a secured method first needs it rather than when a program
// starts: mapping and binding it costs every start of a program several milliseconds, and the launcher
// never needs it. The functions the secured methods call are kept in one table, filled
// once from the library (nxCryptoCalls.h sends each call of theirs through it).
#pragma once

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/dh.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/params.h>
#include <openssl/provider.h>
#include <openssl/rand.h>

#include <QString>

// Every OpenSSL function the secured methods call. A call of one not named here does not link: the
// programs do not link the library.
#define NX_CRYPTO_FUNCTIONS(X)         \
  X(BN_bin2bn)                         \
  X(BN_bn2binpad)                      \
  X(BN_clear_free)                     \
  X(BN_cmp)                            \
  X(BN_free)                           \
  X(BN_num_bits)                       \
  X(BN_sub_word)                       \
  X(BN_value_one)                      \
  X(EVP_CIPHER_CTX_ctrl)               \
  X(EVP_CIPHER_CTX_free)               \
  X(EVP_CIPHER_CTX_new)                \
  X(EVP_CIPHER_fetch)                  \
  X(EVP_CipherFinal_ex)                \
  X(EVP_CipherInit_ex2)                \
  X(EVP_CipherUpdate)                  \
  X(EVP_DecryptFinal_ex)               \
  X(EVP_DecryptInit_ex)                \
  X(EVP_DecryptUpdate)                 \
  X(EVP_Digest)                        \
  X(EVP_EncryptFinal_ex)               \
  X(EVP_EncryptInit_ex)                \
  X(EVP_EncryptUpdate)                 \
  X(EVP_KDF_CTX_free)                  \
  X(EVP_KDF_CTX_new)                   \
  X(EVP_KDF_derive)                    \
  X(EVP_KDF_fetch)                     \
  X(EVP_KDF_free)                      \
  X(EVP_PKEY_CTX_free)                 \
  X(EVP_PKEY_CTX_new_from_name)        \
  X(EVP_PKEY_CTX_new_from_pkey)        \
  X(EVP_PKEY_CTX_set_dh_pad)           \
  X(EVP_PKEY_CTX_set_params)           \
  X(EVP_PKEY_derive)                   \
  X(EVP_PKEY_derive_init)              \
  X(EVP_PKEY_derive_set_peer_ex)       \
  X(EVP_PKEY_free)                     \
  X(EVP_PKEY_generate)                 \
  X(EVP_PKEY_get_bits)                 \
  X(EVP_PKEY_get_bn_param)             \
  X(EVP_PKEY_get_octet_string_param)   \
  X(EVP_PKEY_keygen_init)              \
  X(EVP_PKEY_paramgen_init)            \
  X(EVP_PKEY_set1_encoded_public_key)  \
  X(EVP_aes_256_gcm)                   \
  X(EVP_sha256)                        \
  X(OPENSSL_init_crypto)               \
  X(OSSL_LIB_CTX_new)                  \
  X(OSSL_PARAM_construct_end)          \
  X(OSSL_PARAM_construct_int)          \
  X(OSSL_PARAM_construct_octet_string) \
  X(OSSL_PARAM_construct_uint)         \
  X(OSSL_PARAM_construct_utf8_string)  \
  X(OSSL_PROVIDER_load)                \
  X(RAND_bytes)

namespace nxcrypto {

struct TFunctions {
#define NX_CRYPTO_POINTER(name) decltype(&::name) name = nullptr;
  NX_CRYPTO_FUNCTIONS(NX_CRYPTO_POINTER)
#undef NX_CRYPTO_POINTER
};

// The file name the dynamic loader knows the library by, the one the build found ("libcrypto.so.3").
const char *LibraryFileName();

// Loads the library of this file name and fills the table from it: empty when every function was found,
// else why not (the library or the first function missing). A library found is kept loaded.
QString LoadFunctions(const char *fileName, TFunctions &functions);

// Names the file Functions loads instead of LibraryFileName(), when called before the table is first
// filled (a test's library that cannot be loaded); later calls change nothing.
void UseLibraryFileName(const char *fileName);

// The table, filled from the library on the first call; raises EnxComponentException (InvalidParameter)
// saying why when the library cannot be loaded or lacks a function, on that call and every later one.
const TFunctions &Functions();

}  // namespace nxcrypto
