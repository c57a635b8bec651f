// libsodium, loaded by the first password checked or session opened rather than at every
// start-up (see OnDemandLibrary.h). Without the library sodium_init fails, which every caller
// already takes as "no cryptography here".
#include <sodium.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/OnDemandLibrary.h"

ON_DEMAND_LIBRARY("libsodium.so.23")

namespace {

bool loaded() { return library().loaded(); }

}  // namespace

#define LIBSODIUM(name) ON_DEMAND(library(), name)

extern "C" {

int sodium_init() { return loaded() ? LIBSODIUM(sodium_init)() : -1; }

int crypto_pwhash_str(char out[crypto_pwhash_STRBYTES], const char* const passwd,
                      unsigned long long passwdlen, unsigned long long opslimit, size_t memlimit) {
    return loaded() ? LIBSODIUM(crypto_pwhash_str)(out, passwd, passwdlen, opslimit, memlimit) : -1;
}

int crypto_pwhash_str_verify(const char* str, const char* const passwd,
                             unsigned long long passwdlen) {
    return loaded() ? LIBSODIUM(crypto_pwhash_str_verify)(str, passwd, passwdlen) : -1;
}

// Without the library the digest is zeros and the call fails; nothing that a digest protects
// (a live-view session) can be opened then, since sodium_init fails first.
int crypto_generichash(unsigned char* out, size_t outlen, const unsigned char* in,
                       unsigned long long inlen, const unsigned char* key, size_t keylen) {
    if (!loaded()) {
        std::memset(out, 0, outlen);
        return -1;
    }
    return LIBSODIUM(crypto_generichash)(out, outlen, in, inlen, key, keylen);
}

// Only called after sodium_init succeeded; random bytes that are not random are never given.
void randombytes_buf(void* const buf, const size_t size) {
    if (!loaded()) {
        std::fprintf(stderr, "tavolen: %s\n", library().error().c_str());
        std::abort();
    }
    LIBSODIUM(randombytes_buf)(buf, size);
}

}  // extern "C"
