#include "util/error.h"

namespace korvane {

void Raise(ErrorKind kind, const std::string& message) {
  throw Error(kind, message);
}

std::string_view KindName(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::kOverflow:
      return "Overflow";
    case ErrorKind::kDivisionByZero:
      return "DivisionByZero";
    case ErrorKind::kSubscriptOutOfRange:
      return "SubscriptOutOfRange";
    case ErrorKind::kInvalidUseOfNull:
      return "InvalidUseOfNull";
    case ErrorKind::kTypeMismatch:
      return "TypeMismatch";
    case ErrorKind::kInvalidArgument:
      return "InvalidArgument";
    case ErrorKind::kArithmetic:
      return "Arithmetic";
  }
  return "Unknown";
}

}  // namespace korvane
