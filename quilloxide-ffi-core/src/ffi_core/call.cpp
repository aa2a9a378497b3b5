#include "ffi_core/call.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

namespace quilloxide::ffi_core {
namespace {

// The program name and the runtime's options: a 64 MiB allocation area and
// suggested heap, the non-moving collector, and no signal handlers of its own.
constexpr int kRuntimeArgc = 6;

}  // namespace

void start_core_runtime() {
  static std::once_flag once;
  std::call_once(once, [] {
    // Static storage: allocated once, never released, writable as argv must be.
    static char program[] = "quillnet";
    static char rts[] = "+RTS";
    static char alloc_area[] = "-A64m";
    static char heap[] = "-H64m";
    static char nonmoving[] = "-xn";
    static char no_signals[] = "--install-signal-handlers=no";
    static char* args[kRuntimeArgc + 1] = {program, rts, alloc_area, heap, nonmoving, no_signals, nullptr};
    static int argc = kRuntimeArgc;
    static char** argv = args;
    qncrt_init(&argc, &argv);
  });
}

CallResult c_res_to_string(char*& text) {
  if (text == nullptr) return CallError::failure();
  // Released on every path, and never twice.
  struct Release {
    char*& text;
    ~Release() {
      std::free(text);
      text = nullptr;
    }
  } release{text};
  const std::string_view view(text, std::strlen(text));
  if (auto error = check_utf8(view)) return CallError(CallError::NotUtf8{*error});
  return std::string(view);
}

CallResult QuillnetChat::send_cmd(chat_ctrl ctrl, std::string_view command) {
  if (auto error = find_nul(command)) return CallError(CallError::NullByteInput{std::move(*error)});
  const std::string c_command(command);  // NUL-terminated copy
  char* reply = chat_send_cmd(ctrl, c_command.c_str());
  return c_res_to_string(reply);
}

}  // namespace quilloxide::ffi_core
