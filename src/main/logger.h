// The bridge's log files: one per run, the previous run's kept beside it.
#pragma once

#include <string>

namespace wispline {

// Keeps the previous run's log as "./logs/previous.log", starts an empty
// "./logs/current.log" and installs the process-wide logger (limit Info)
// writing to it. Blocking file work: the start-up runs it off the async
// threads. A log file that cannot be created stops the process with a crash
// report naming the path and the system's error.
void init_logger();

// The file work of init_logger() under `base_dir`: creates "logs" (not
// recursively), moves "logs/current.log" to "logs/previous.log" and creates
// "logs/current.log" empty (mode 0666 before the umask); returns its
// descriptor. Only the last step can fail, and that failure is a crash.
int open_log_file(const std::string& base_dir);

}  // namespace wispline
