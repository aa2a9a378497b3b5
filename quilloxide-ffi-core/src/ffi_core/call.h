// The thin layer over the chat core's C interface: the runtime's one start in
// the process, running a command, and taking over the texts the core returns.
#pragma once

#include <string>
#include <string_view>
#include <variant>

#include "ffi_core/errors.h"
#include "qncrt/qncrt.h"

namespace quilloxide::ffi_core {

// A text from the chat core, or the failure of the call that should give it.
using CallResult = std::variant<std::string, CallError>;

// Starts the chat core's runtime once per process; later calls return at
// once, and a call made while the first one runs waits for it.
void start_core_runtime();

// Takes over a text returned by the core: a copy of it, Failure for a null
// pointer, NotUtf8 for bytes that are not UTF-8. The core's buffer is
// released with free in every case and `text` set to null.
CallResult c_res_to_string(char*& text);

class QuillnetChat {
 public:
  // Runs one command on the controller: the core's reply text, unparsed. A
  // command holding a NUL byte gives NullByteInput without calling the core.
  static CallResult send_cmd(chat_ctrl ctrl, std::string_view command);
};

}  // namespace quilloxide::ffi_core
