/* The oracle sntrup761 as the tests call it. Its random bytes come from the
   function set last with sntrup761_oracle_set_random (process-wide: the
   tests call the oracle from one thread). */
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef void (*sntrup761_oracle_random_fn)(void* ctx, size_t n, uint8_t* out);

void sntrup761_oracle_set_random(void* ctx, sntrup761_oracle_random_fn fn);
void sntrup761_oracle_randombytes(void* buf, size_t n);
int sntrup761_oracle_hash_sha512(unsigned char* out, const unsigned char* in, unsigned long long inlen);

int sntrup761_oracle_keypair(unsigned char* pk, unsigned char* sk);
int sntrup761_oracle_enc(unsigned char* c, unsigned char* k, const unsigned char* pk);
int sntrup761_oracle_dec(unsigned char* k, const unsigned char* c, const unsigned char* sk);

#ifdef __cplusplus
}
#endif
