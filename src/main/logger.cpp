#include "main/logger.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <system_error>

#include <fmt/format.h>

#include "kit/log.h"

namespace wispline {

int open_log_file(const std::string& base_dir) {
  const std::string dir = base_dir + "/logs";
  const std::string current = dir + "/current.log";
  const std::string previous = dir + "/previous.log";
  // Both may fail for ordinary reasons (the directory exists, a first run has
  // no log to keep); a directory that is really missing shows at the open.
  ::mkdir(dir.c_str(), 0777);
  std::rename(current.c_str(), previous.c_str());
  const int fd = ::open(current.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0666);
  if (fd < 0) {
    const std::string reason = std::error_code(errno, std::generic_category()).message();
    kit::log::crash(fmt::format("failed to create {}: {}", current, reason));
  }
  return fd;
}

void init_logger() { kit::log::install(open_log_file("."), kit::log::Level::Info); }

}  // namespace wispline
