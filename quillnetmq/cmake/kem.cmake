# KEM values and operations, post-quantum switches, ratchet set-up parameters.
target_sources(quillnetmq PRIVATE
  src/Quillnet/Messaging/Crypto/KEM/Types.cpp
  src/Quillnet/Messaging/Crypto/KEM/KEM.cpp
  src/Quillnet/Messaging/Crypto/Ratchet/PQ.cpp
  src/Quillnet/Messaging/Crypto/Ratchet/Params.cpp)

wispline_test(kem_tests SOURCES tests/kem_test.cpp LIBS quillnetmq)
wispline_test(ratchet_params_tests SOURCES tests/ratchet_params_test.cpp LIBS quillnetmq)
