# sntrup761 key encapsulation, in a directory of its own.
target_sources(quillnetmq PRIVATE
  src/Quillnet/Messaging/Crypto/SNTRUP761/sntrup761.cpp)

wispline_test(sntrup761_tests SOURCES tests/sntrup761_test.cpp LIBS quillnetmq)

# Interoperability oracle for the tests: OpenSSH's sntrup761.c, which
# scripts/setup.sh takes from Debian's openssh source package, compiled with
# our own stand-ins for the headers it includes. Without it the oracle test
# fails and says so.
if(TARGET sntrup761_tests)
  set(_sntrup761_cache "$ENV{WISPLINE_CACHE}")
  if(NOT _sntrup761_cache)
    set(_sntrup761_cache "/var/cache/wispline")
  endif()
  set(SNTRUP761_ORACLE_DIR "${_sntrup761_cache}/sntrup761-oracle" CACHE PATH
      "Directory holding OpenSSH's sntrup761.c for the sntrup761 tests")
  target_compile_definitions(sntrup761_tests PRIVATE SNTRUP761_ORACLE_DIR="${SNTRUP761_ORACLE_DIR}")
  target_include_directories(sntrup761_tests PRIVATE tests)
  if(EXISTS "${SNTRUP761_ORACLE_DIR}/sntrup761.c")
    add_library(sntrup761_oracle STATIC
      "${SNTRUP761_ORACLE_DIR}/sntrup761.c"
      tests/sntrup761_oracle/harness.c)
    target_include_directories(sntrup761_oracle PRIVATE tests/sntrup761_oracle)
    # Outside code: built as it is, without the repository's warning set.
    target_compile_options(sntrup761_oracle PRIVATE -w)
    target_link_libraries(sntrup761_oracle PRIVATE OpenSSL::Crypto)
    target_link_libraries(sntrup761_tests PRIVATE sntrup761_oracle)
    target_compile_definitions(sntrup761_tests PRIVATE SNTRUP761_ORACLE_AVAILABLE=1)
  else()
    message(WARNING "sntrup761 oracle not found in ${SNTRUP761_ORACLE_DIR}: "
                    "run scripts/setup.sh; until then its test fails")
  endif()
endif()
