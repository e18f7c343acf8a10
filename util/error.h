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

[[noreturn]] void Raise(ErrorKind kind, const std::string& message);

// "Overflow", "DivisionByZero", ...: the name of the kind as the bus spells it.
std::string_view KindName(ErrorKind kind);

// Runs one step of an algorithm that works in skip-on-error mode: a failing
// step is abandoned without a word and the caller goes on with the next.
template <typename Step>
void SkipOnError(Step&& step) {
  try {
    step();
  } catch (const Error&) {
  }
}

// Positions, lengths and counts are 32-bit signed; a size that does not fit
// is the overflow error, never a wrapped value.
using Pos = std::int32_t;

inline Pos ToPos(std::size_t value) {
  if (value > static_cast<std::size_t>(std::numeric_limits<Pos>::max())) {
    Raise(ErrorKind::kOverflow, "Overflow");
  }
  return static_cast<Pos>(value);
}

}  // namespace korvane
