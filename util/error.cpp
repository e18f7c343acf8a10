#include "util/error.h"

#include <array>

#include "util/text_clean.h"

namespace korvane {
namespace {

struct KindRow {
  ErrorKind kind;
  std::string_view name;  // as the bus spells it
  std::string_view text;  // as a reader is told it
};

constexpr std::array<KindRow, 7> kKinds{{
    {ErrorKind::kOverflow, "Overflow", "Overflow"},
    {ErrorKind::kDivisionByZero, "DivisionByZero", "Division by zero"},
    {ErrorKind::kSubscriptOutOfRange, "SubscriptOutOfRange", "Subscript out of range"},
    {ErrorKind::kInvalidUseOfNull, "InvalidUseOfNull", "Invalid use of Null"},
    {ErrorKind::kTypeMismatch, "TypeMismatch", "Type mismatch"},
    {ErrorKind::kInvalidArgument, "InvalidArgument", "Invalid procedure call or argument"},
    {ErrorKind::kArithmetic, "Arithmetic", "Arithmetic error"},
}};

const KindRow* FindKind(ErrorKind kind) {
  for (const KindRow& row : kKinds) {
    if (row.kind == kind) return &row;
  }
  return nullptr;
}

SwallowedErrorHook swallowedErrorHook = nullptr;

}  // namespace

void Raise(ErrorKind kind) {
  throw Error(kind, std::string(KindText(kind)));
}

void Raise(ErrorKind kind, std::string_view detail) {
  throw Error(kind, std::string(KindText(kind)).append(": ").append(detail));
}

std::string QuoteForMessage(std::string_view text) {
  constexpr std::size_t kLongest = 40;
  if (text.size() <= kLongest) return "\"" + std::string(text) + "\"";
  return "\"" + std::string(CutAtCharacter(text, kLongest)) + "...\"";
}

std::string_view KindName(ErrorKind kind) {
  const KindRow* row = FindKind(kind);
  return row ? row->name : "Unknown";
}

std::string_view KindText(ErrorKind kind) {
  const KindRow* row = FindKind(kind);
  return row ? row->text : "Unknown error";
}

void SetSwallowedErrorHook(SwallowedErrorHook hook) {
  swallowedErrorHook = hook;
}

void ReportSwallowedError(const Error& error) {
  if (swallowedErrorHook != nullptr) swallowedErrorHook(error);
}

}  // namespace korvane
