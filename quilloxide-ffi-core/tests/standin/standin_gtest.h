// The stand-in chat core in GoogleTest programs: its reports become test
// failures, and the replies of a core's start sequence.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "standin.h"

namespace quilloxide::standin {

inline constexpr const char* kUsersEmpty = R"({"result":{"type":"usersList","users":[]}})";
inline constexpr const char* kUsersOne =
    R"({"result":{"type":"usersList","users":[{"user":{"userId":1,"localDisplayName":"Root"},"unreadCount":0}]}})";
inline constexpr const char* kActiveUser = R"({"result":{"type":"activeUser","user":{"userId":1}}})";
inline constexpr const char* kChatStarted = R"({"result":{"type":"chatStarted"}})";

// Makes every fault the stand-in sees a failure of the running test.
inline void report_to_gtest() {
  set_failure_handler([](const std::string& message) { ADD_FAILURE() << "stand-in chat core: " << message; });
}

// A core whose database already has a user: "/users" and "/_start".
inline std::shared_ptr<Core> started_core() {
  auto core = next_core();
  core->expect("/users", Answer::text(kUsersOne));
  core->expect("/_start", Answer::text(kChatStarted));
  return core;
}

}  // namespace quilloxide::standin
