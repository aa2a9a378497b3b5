# Stream ciphers, the streaming secret box and encrypted local files.
target_sources(quillnetmq PRIVATE
  src/Quillnet/Messaging/Crypto/Stream.cpp
  src/Quillnet/Messaging/Crypto/Lazy.cpp
  src/Quillnet/Messaging/Crypto/File.cpp
)
wispline_test(crypto_stream_tests SOURCES tests/crypto_stream_test.cpp LIBS quillnetmq)
wispline_test(crypto_lazy_tests SOURCES tests/crypto_lazy_test.cpp LIBS quillnetmq)
wispline_test(crypto_file_tests SOURCES tests/crypto_file_test.cpp LIBS quillnetmq)
