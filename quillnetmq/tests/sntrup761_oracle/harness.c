/* Services the oracle's sntrup761.c draws on: SHA-512 and random bytes. */
#include <openssl/sha.h>
#include <stdlib.h>

#include "sntrup761_oracle.h"

static void* random_ctx;
static sntrup761_oracle_random_fn random_fn;

void sntrup761_oracle_set_random(void* ctx, sntrup761_oracle_random_fn fn) {
  random_ctx = ctx;
  random_fn = fn;
}

void sntrup761_oracle_randombytes(void* buf, size_t n) {
  if (random_fn == NULL) abort(); /* a test forgot to set its source */
  random_fn(random_ctx, n, (uint8_t*)buf);
}

int sntrup761_oracle_hash_sha512(unsigned char* out, const unsigned char* in, unsigned long long inlen) {
  SHA512(in, (size_t)inlen, out);
  return 0;
}
