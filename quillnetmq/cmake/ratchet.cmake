# Double ratchet: key derivation, state and its stored form, header and
# message formats, message keys, encryption, decryption, key agreement.
target_sources(quillnetmq PRIVATE
  src/Quillnet/Messaging/Crypto/Ratchet/Kdf.cpp
  src/Quillnet/Messaging/Crypto/Ratchet/MessageKeys.cpp
  src/Quillnet/Messaging/Crypto/Ratchet/Header.cpp
  src/Quillnet/Messaging/Crypto/Ratchet/State.cpp
  src/Quillnet/Messaging/Crypto/Ratchet/Ratchet.cpp
  src/Quillnet/Messaging/Crypto/Ratchet/Agreement.cpp)

wispline_test(ratchet_tests SOURCES tests/ratchet_test.cpp LIBS quillnetmq)
