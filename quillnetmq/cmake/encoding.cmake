# Parser kit, binary encoding and text encodings.
target_sources(quillnetmq PRIVATE
  src/Quillnet/Messaging/Parsers.cpp
  src/Quillnet/Messaging/Encoding.cpp
  src/Quillnet/Messaging/Encoding/String.cpp)

wispline_test(quillnetmq_parsers_test SOURCES tests/parsers_test.cpp LIBS quillnetmq)
wispline_test(quillnetmq_encoding_test SOURCES tests/encoding_test.cpp LIBS quillnetmq)
wispline_test(quillnetmq_string_encoding_test SOURCES tests/string_encoding_test.cpp LIBS quillnetmq)
