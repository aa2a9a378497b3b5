/* Stand-in for the configuration header that the oracle's sntrup761.c
   includes first: it only needs its KEM switched on. */
#pragma once
#define USE_SNTRUP761X25519 1
