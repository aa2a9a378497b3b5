# Boxes, padding, HKDF chains, AES-GCM and message compression.
target_sources(quillnetmq PRIVATE
  src/Quillnet/Messaging/Crypto/Box.cpp
  src/Quillnet/Messaging/Crypto/Hkdf.cpp
  src/Quillnet/Messaging/Crypto/AesGcm.cpp
  src/Quillnet/Messaging/Compression.cpp
)
target_link_libraries(quillnetmq PRIVATE PkgConfig::ZSTD)

wispline_test(crypto_box_tests SOURCES tests/crypto_box_test.cpp LIBS quillnetmq)
wispline_test(crypto_hkdf_tests SOURCES tests/crypto_hkdf_test.cpp LIBS quillnetmq)
wispline_test(crypto_aes_gcm_tests SOURCES tests/crypto_aes_gcm_test.cpp LIBS quillnetmq)
wispline_test(compression_tests SOURCES tests/compression_test.cpp LIBS quillnetmq PkgConfig::ZSTD)
