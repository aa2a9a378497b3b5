# Crypto errors, random generator, keys and their forms, DER, signatures, hashes.
target_sources(quillnetmq PRIVATE
  src/Quillnet/Messaging/Crypto/Error.cpp
  src/Quillnet/Messaging/Crypto/Random.cpp
  src/Quillnet/Messaging/Crypto/Keys.cpp
  src/Quillnet/Messaging/Crypto/Der.cpp
  src/Quillnet/Messaging/Crypto/KeyForms.cpp
  src/Quillnet/Messaging/Crypto/Signatures.cpp
  src/Quillnet/Messaging/Crypto/Hashes.cpp)

wispline_test(quillnetmq_crypto_keys_test SOURCES tests/crypto_keys_test.cpp LIBS quillnetmq)
wispline_test(quillnetmq_crypto_signatures_test SOURCES tests/crypto_signatures_test.cpp LIBS quillnetmq)
wispline_test(quillnetmq_crypto_hashes_test SOURCES tests/crypto_hashes_test.cpp LIBS quillnetmq)
