#pragma once

#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>

namespace korvane {

// The kinds of failure that the server's own procedures raise. The bus maps
// each one to an error name, so the set is closed.
enum class ErrorKind {
  kOverflow,
  kDivisionByZero,
  kSubscriptOutOfRange,
  kInvalidUseOfNull,
  kTypeMismatch,
  kInvalidArgument,
  kArithmetic,
};

// The one exception type of the program. Everything that "skip-on-error"
// steps swallow is of this type; anything else is a bug and must surface.
class Error : public std::runtime_error {
 public:
  Error(ErrorKind kind, const std::string& message) : std::runtime_error(message), kind_(kind) {}
  ErrorKind Kind() const noexcept { return kind_; }

 private:
  ErrorKind kind_;
};

// Raises an Error of `kind` whose message is the kind's own text ("Type
// mismatch"): for the places where the kind says all there is to say.
[[noreturn]] void Raise(ErrorKind kind);
// Raises an Error of `kind` whose message is the kind's text followed by
// what failed ("Overflow: more than 2147483647 separators").
[[noreturn]] void Raise(ErrorKind kind, std::string_view detail);

// `text` in double quotes for a message, cut after 40 bytes (at a character
// boundary, so the message stays valid UTF-8): a reply can be megabytes long.
std::string QuoteForMessage(std::string_view text);

// "Overflow", "DivisionByZero", ...: the name of the kind as the bus spells it.
std::string_view KindName(ErrorKind kind);
// "Overflow", "Division by zero", ...: the kind as a reader is told it.
std::string_view KindText(ErrorKind kind);

// Where the errors that skip-on-error steps swallow are reported. util/ does
// no I/O, so it only calls the hook; a program installs one that logs. The
// default does nothing. Not thread-safe: install it before any step runs.
using SwallowedErrorHook = void (*)(const Error& error);
void SetSwallowedErrorHook(SwallowedErrorHook hook);
void ReportSwallowedError(const Error& error);

// Runs one step of an algorithm that works in skip-on-error mode: a failing
// step is abandoned and the caller goes on with the next. The host never
// hears of it; the hook does, so that an empty cell can be explained.
template <typename Step>
void SkipOnError(Step&& step) {
  try {
    step();
  } catch (const Error& error) {
    ReportSwallowedError(error);
  }
}

// Positions, lengths and counts are 32-bit signed; a size that does not fit
// is the overflow error, never a wrapped value.
using Pos = std::int32_t;

inline Pos ToPos(std::size_t value) {
  if (value > static_cast<std::size_t>(std::numeric_limits<Pos>::max())) {
    Raise(ErrorKind::kOverflow, "a size of " + std::to_string(value) + " past 2147483647");
  }
  return static_cast<Pos>(value);
}

}  // namespace korvane
