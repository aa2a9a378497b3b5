/* The declarations the oracle's sntrup761.c expects from its crypto API
   header, with every exported or expected symbol renamed into the
   sntrup761_oracle_ prefix so nothing clashes with the code under test. */
#pragma once

#include <stddef.h>
#include <stdint.h>

typedef int8_t crypto_int8;
typedef uint8_t crypto_uint8;
typedef int16_t crypto_int16;
typedef uint16_t crypto_uint16;
typedef int32_t crypto_int32;
typedef uint32_t crypto_uint32;
typedef int64_t crypto_int64;
typedef uint64_t crypto_uint64;

#define crypto_hash_sha512 sntrup761_oracle_hash_sha512
#define crypto_kem_sntrup761_keypair sntrup761_oracle_keypair
#define crypto_kem_sntrup761_enc sntrup761_oracle_enc
#define crypto_kem_sntrup761_dec sntrup761_oracle_dec
#define randombytes(buf, len) sntrup761_oracle_randombytes((buf), (len))

#include "sntrup761_oracle.h"
