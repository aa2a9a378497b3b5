# Every library comes from Debian's packages (scripts/packages.txt) except
# SQLCipher 4, which scripts/setup.sh builds into a cache outside the repository.
find_package(Threads REQUIRED)
find_package(OpenSSL 3 REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(Boost 1.81.0 EXACT CONFIG REQUIRED COMPONENTS json url stacktrace_backtrace)
find_package(fmt REQUIRED)
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
pkg_check_modules(ZSTD REQUIRED IMPORTED_TARGET libzstd)
if(WISPLINE_TESTS)
  find_package(GTest REQUIRED)
endif()
if(WISPLINE_BENCHMARKS)
  find_package(benchmark REQUIRED)
endif()

# SQLCipher: the prefix recorded by scripts/setup.sh, or SQLCIPHER_PREFIX given
# on the command line; "system" means Debian's own libsqlcipher-dev.
if(NOT SQLCIPHER_PREFIX)
  set(_prefix_file "$ENV{WISPLINE_CACHE}")
  if(NOT _prefix_file)
    set(_prefix_file "/var/cache/wispline")
  endif()
  if(EXISTS "${_prefix_file}/sqlcipher.prefix")
    file(STRINGS "${_prefix_file}/sqlcipher.prefix" SQLCIPHER_PREFIX LIMIT_COUNT 1)
  else()
    message(FATAL_ERROR "SQLCipher is not set up: run scripts/setup.sh first")
  endif()
endif()
if(SQLCIPHER_PREFIX STREQUAL "system")
  pkg_check_modules(SQLCIPHER REQUIRED IMPORTED_TARGET sqlcipher>=4.5)
  add_library(sqlcipher ALIAS PkgConfig::SQLCIPHER)
else()
  find_library(SQLCIPHER_LIB NAMES libsqlcipher.a PATHS "${SQLCIPHER_PREFIX}/lib" NO_DEFAULT_PATH REQUIRED)
  add_library(sqlcipher STATIC IMPORTED GLOBAL)
  set_target_properties(sqlcipher PROPERTIES
    IMPORTED_LOCATION "${SQLCIPHER_LIB}"
    INTERFACE_INCLUDE_DIRECTORIES "${SQLCIPHER_PREFIX}/include/sqlcipher"
    INTERFACE_COMPILE_DEFINITIONS "SQLITE_HAS_CODEC"
    INTERFACE_LINK_LIBRARIES "OpenSSL::Crypto;z;m;Threads::Threads;${CMAKE_DL_LIBS}")
endif()
