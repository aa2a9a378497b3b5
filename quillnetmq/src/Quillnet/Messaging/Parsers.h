// A small backtracking parser kit over complete byte input, and the helpers
// that run a parser over a whole input and turn its failure into one text.
//
// A character is one byte (Latin-1). The input is always complete.
//
// Shape of a parser: any callable `Result<T>(Input&)`. `Input` is the unread
// rest of the input; a parser that succeeds advances it past what it read.
// On failure the position is unspecified: combinators that try alternatives
// (`alt`, `option`, `many`, ...) save and restore it themselves. Plain
// functions and function templates work as parsers, so no parser needs a
// std::function: `&qmpP<Foo>` or a lambda `[](Input& in) { ... }`.
//
// A failure is a list of context labels (outermost first) and a message. Its
// one-text form (`Failure::text`) is the message alone, or the labels joined
// by " > ", then ": ", then the message. The kit's own messages are
// "not enough input", "endOfInput", "Failed reading: takeWhile1",
// "Failed reading: satisfyWith"; `failReading(r)` gives "Failed reading: " + r.
//
// Sequencing in C++: check each step and pass the failure on.
//
//   Result<Pair> pairP(Input& in) {
//     QN_TRY(a, anyWord8(in));
//     QN_TRY(b, take(in, a));
//     return Pair{a, std::string(b)};
//   }
#pragma once

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "kit/expected.h"

namespace Quillnet::Messaging::Parsers {

// The unread rest of the input.
using Input = std::string_view;

struct Failure {
  std::vector<std::string> labels;  // outermost first
  std::string message;

  // The message alone, or "l1 > l2: message".
  std::string text() const;
  friend bool operator==(const Failure&, const Failure&) = default;
};

template <class T>
using Result = kit::Expected<T, Failure>;

// The error text of a failed decoding (what `parseAll` gives). A type of its
// own rather than std::string so that decoders of byte strings can return
// `Decoded<std::string>` (kit::Expected cannot hold the same type twice).
struct DecodeError {
  std::string text;

  DecodeError() = default;
  explicit DecodeError(std::string t) : text(std::move(t)) {}
  friend bool operator==(const DecodeError&, const DecodeError&) = default;
  friend bool operator==(const DecodeError& e, std::string_view t) { return e.text == t; }
  friend std::ostream& operator<<(std::ostream& out, const DecodeError& e) { return out << e.text; }
};

// A value or the error text of its decoding.
template <class T>
using Decoded = kit::Expected<T, DecodeError>;

// The value type of a parser P.
template <class P>
using ParsedT = typename std::invoke_result_t<P&, Input&>::value_type;

// --- failures ---------------------------------------------------------------

inline constexpr std::string_view kNotEnoughInput = "not enough input";
inline constexpr std::string_view kEndOfInput = "endOfInput";

Failure notEnoughInput();
// "Failed reading: " + reason.
Failure failReading(std::string_view reason);

// Sequencing helper: runs `expr` (a Result), returns its failure from the
// enclosing function, or binds its value to a new variable `var`.
#define QN_TRY(var, expr)                                        \
  auto var##_qn_result = (expr);                                 \
  if (!var##_qn_result) return std::move(var##_qn_result).error(); \
  auto var = std::move(var##_qn_result).value()

// --- primitives ---------------------------------------------------------------

// One byte, any value.
Result<std::uint8_t> anyWord8(Input& in);
// The next byte without consuming it.
Result<std::uint8_t> peekWord8(Input& in);
// One byte for which `pred` holds; otherwise "Failed reading: satisfyWith".
template <class Pred>
Result<std::uint8_t> satisfy(Input& in, Pred pred) {
  if (in.empty()) return notEnoughInput();
  const auto b = static_cast<std::uint8_t>(in.front());
  if (!pred(b)) return failReading("satisfyWith");
  in.remove_prefix(1);
  return b;
}
// The byte `b`; otherwise "Failed reading: satisfyWith".
Result<std::uint8_t> word8(Input& in, std::uint8_t b);
// Exactly n bytes, as a view into the input.
Result<std::string_view> take(Input& in, std::size_t n);
// All remaining bytes (possibly none).
std::string_view takeRest(Input& in);
// The longest run of bytes for which `pred` holds (possibly empty).
template <class Pred>
std::string_view takeWhile(Input& in, Pred pred) {
  std::size_t n = 0;
  while (n < in.size() && pred(static_cast<std::uint8_t>(in[n]))) ++n;
  auto run = in.substr(0, n);
  in.remove_prefix(n);
  return run;
}
// The same, at least one byte: "not enough input" on empty input,
// "Failed reading: takeWhile1" when the first byte does not match.
template <class Pred>
Result<std::string_view> takeWhile1(Input& in, Pred pred) {
  if (in.empty()) return notEnoughInput();
  auto run = takeWhile(in, pred);
  if (run.empty()) return failReading("takeWhile1");
  return run;
}
// The longest run of bytes for which `pred` does not hold (possibly empty).
template <class Pred>
std::string_view takeTill(Input& in, Pred pred) {
  return takeWhile(in, [&](std::uint8_t b) { return !pred(b); });
}
// The exact bytes `lit`; otherwise "not enough input" (input too short) or
// "Failed reading: string".
Result<std::string_view> string(Input& in, std::string_view lit);
// Succeeds only at the end of the input; otherwise "endOfInput".
Result<std::monostate> endOfInput(Input& in);

// Whitespace byte of the field readers: space or 0x09..0x0D.
constexpr bool isSpaceByte(std::uint8_t b) { return b == ' ' || (b >= 0x09 && b <= 0x0D); }
constexpr bool isDigitByte(std::uint8_t b) { return b >= '0' && b <= '9'; }
// A Latin-1 letter or number (Unicode categories L* and N*): the ASCII letters
// and digits and 71 bytes above 0x7F.
bool isLatin1AlphaNum(std::uint8_t b);

// Characters to bytes, each keeping the low 8 bits of its code.
std::string latin1Bytes(std::u32string_view chars);
// Bytes to the characters with the same codes.
std::u32string latin1Chars(std::string_view bytes);

// One whitespace byte under the label "space".
Result<std::uint8_t> space(Input& in);

// --- combinators ----------------------------------------------------------------

// Runs p; a failure gets `name` as its outermost label. The name is kept as
// a view: pass a literal or another text that outlives the parser.
template <class P>
auto label(std::string_view name, P p) {
  return [name, p](Input& in) -> std::invoke_result_t<P&, Input&> {
    auto r = p(in);
    if (!r) r.error().labels.insert(r.error().labels.begin(), std::string(name));
    return r;
  };
}

// Tries each parser from the same position; the first success wins, and when
// all fail the last failure is the result.
template <class P, class... Ps>
auto alt(P p, Ps... ps) {
  return [p, ps...](Input& in) -> std::invoke_result_t<P&, Input&> {
    const Input start = in;
    auto r = p(in);
    if constexpr (sizeof...(Ps) > 0) {
      if (!r) {
        in = start;
        return alt(ps...)(in);
      }
    }
    return r;
  };
}

// p's value, or nothing with the position restored; never fails.
template <class P>
auto option(P p) {
  return [p](Input& in) -> Result<std::optional<ParsedT<P>>> {
    const Input start = in;
    auto r = p(in);
    if (!r) {
      in = start;
      return std::optional<ParsedT<P>>{};
    }
    return std::optional<ParsedT<P>>(std::move(r).value());
  };
}

// Zero or more p; stops before the first failure (position restored there).
// A p that succeeds without consuming ends the loop.
template <class P>
auto many(P p) {
  return [p](Input& in) -> Result<std::vector<ParsedT<P>>> {
    std::vector<ParsedT<P>> out;
    for (;;) {
      const Input start = in;
      auto r = p(in);
      if (!r) {
        in = start;
        break;
      }
      out.push_back(std::move(r).value());
      if (in.size() == start.size()) break;
    }
    return out;
  };
}

// One or more p; the first failure passes through.
template <class P>
auto many1(P p) {
  return [p](Input& in) -> Result<std::vector<ParsedT<P>>> {
    auto first = p(in);
    if (!first) return std::move(first).error();
    auto rest = many(p)(in);
    auto out = std::move(rest).value();
    out.insert(out.begin(), std::move(first).value());
    return out;
  };
}

// Exactly n p's in order; the first failure passes through.
template <class P>
auto count(std::size_t n, P p) {
  return [n, p](Input& in) -> Result<std::vector<ParsedT<P>>> {
    std::vector<ParsedT<P>> out;
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
      auto r = p(in);
      if (!r) return std::move(r).error();
      out.push_back(std::move(r).value());
    }
    return out;
  };
}

// Zero or more p separated by sep; a separator not followed by p is left unread.
template <class P, class S>
auto sepBy(P p, S sep) {
  return [p, sep](Input& in) -> Result<std::vector<ParsedT<P>>> {
    std::vector<ParsedT<P>> out;
    {
      const Input start = in;
      auto r = p(in);
      if (!r) {
        in = start;
        return out;
      }
      out.push_back(std::move(r).value());
    }
    for (;;) {
      const Input start = in;
      auto s = sep(in);
      if (!s) {
        in = start;
        break;
      }
      auto r = p(in);
      if (!r) {
        in = start;
        break;
      }
      out.push_back(std::move(r).value());
    }
    return out;
  };
}

// --- running parsers ---------------------------------------------------------------

// Runs p over the whole of `bytes`: p's value when it consumes everything,
// "endOfInput" when bytes are left, otherwise p's failure text.
template <class P>
Decoded<ParsedT<P>> parseAll(P&& p, std::string_view bytes) {
  Input in = bytes;
  auto r = p(in);
  if (!r) return DecodeError(r.error().text());
  if (!in.empty()) return DecodeError(std::string(kEndOfInput));
  return std::move(r).value();
}

// Runs p from the start of `bytes`, ignoring what it leaves unread; a failure
// text t becomes err(t).
template <class Err, class P>
auto parseE(Err&& err, P&& p, std::string_view bytes)
    -> kit::Expected<ParsedT<P>, std::invoke_result_t<Err&, std::string>> {
  Input in = bytes;
  auto r = p(in);
  if (!r) return err(r.error().text());
  return std::move(r).value();
}

// For text constants built into the program: packs each character's low 8 bits
// into one byte and applies `f` (bytes -> Decoded<T>). A failure aborts the
// program with the failure text: it is a fault of the program, not of input.
[[noreturn]] void fatalParse(const std::string& text);
template <class F>
auto parseString(F f) {
  return [f](std::u32string_view text) {
    const std::string bytes = latin1Bytes(text);
    auto r = f(std::string_view(bytes));
    if (!r) fatalParse(r.error().text);
    return std::move(r).value();
  };
}

// --- parseRead ------------------------------------------------------------------------

// The text reader of a type for `parseRead`: specialise `Read<T>` with
//   static std::optional<T> read(std::string_view word);
// that accepts the type's text form (surrounding white space is already
// removed). Provided for the built-in integer types.
template <class T, class = void>
struct Read;

template <class T>
struct Read<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
  static std::optional<T> read(std::string_view word) {
    T v{};
    const char* end = word.data() + word.size();
    auto [ptr, ec] = std::from_chars(word.data(), end, v);
    if (word.empty() || ec != std::errc() || ptr != end) return std::nullopt;
    return v;
  }
};

// Cuts the word up to a space or line feed, trims white space around it and
// reads it with Read<T>; a word that does not read fails with
// "Failed reading: cannot read".
std::string_view trimReadSpace(std::string_view word);
template <class T>
Result<T> parseRead(Input& in) {
  const std::string_view word = takeTill(in, [](std::uint8_t b) { return b == ' ' || b == '\n'; });
  auto v = Read<T>::read(trimReadSpace(word));
  if (!v) return failReading("cannot read");
  return std::move(*v);
}

// --- base64 ------------------------------------------------------------------------------

// One standard base64 token (RFC 4648 section 4, "=" padding required):
// the longest run of "+", "/" and Latin-1 letters and numbers, then any "=".
// Fails with "not enough input", "Failed reading: takeWhile1", or
// "Failed reading: " and the decoder's text (see base64Decode).
Result<std::string> base64P(Input& in);

// Decodes whole 4-character groups of standard base64 with "=" padding.
// Texts: "Base64-encoded bytestring has invalid size" (length 1 more than a
// multiple of 4), "Base64-encoded bytestring is unpadded or has invalid
// padding" (2 or 3 more), "invalid character at offset: N",
// "invalid padding at offset: N", "non-canonical encoding detected at offset: N".
Decoded<std::string> base64Decode(std::string_view text);

namespace detail {
enum class Alphabet : std::uint8_t { Standard, UrlSafe };
// Decodes a text of whole 4-character groups in the given alphabet; the
// group-wise texts above, offsets counted from 0 within `text`.
Decoded<std::string> decodeGroups(std::string_view text, Alphabet alphabet);
}  // namespace detail

// --- JSON member names of the tagged sum-type forms ------------------------------------------

inline constexpr std::string_view TaggedObjectJSONTag = "type";
inline constexpr std::string_view TaggedObjectJSONData = "data";
inline constexpr std::string_view SingleFieldJSONTag = "_owsf";

}  // namespace Quillnet::Messaging::Parsers
