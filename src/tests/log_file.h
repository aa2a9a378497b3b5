// Tests that look at log records: the process's logger writes to a temporary
// file, at every level, for the whole test program.
#pragma once

#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "kit/log.h"

namespace wispline::tests {

class LogFile : public ::testing::Environment {
 public:
  static std::string& path() {
    static std::string p;
    return p;
  }
  void SetUp() override {
    char name[] = "/tmp/wispline_test_log_XXXXXX";
    const int fd = ::mkstemp(name);
    if (fd < 0) throw std::runtime_error("cannot make the log file");
    path() = name;
    kit::log::install(fd, kit::log::Level::Trace);
  }
  void TearDown() override {
    kit::log::flush();
    ::unlink(path().c_str());
  }
};

// Everything logged so far.
inline std::string log_text() {
  kit::log::flush();
  std::ifstream in(LogFile::path());
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace wispline::tests
