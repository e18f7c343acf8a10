#pragma once

#include <gtest/gtest.h>

#include <ostream>

#include "util/error.h"

namespace korvane {

// Lets a failed comparison of kinds print "Overflow" instead of bytes.
inline void PrintTo(ErrorKind kind, std::ostream* out) {
  *out << KindName(kind);
}

// Runs `call` and returns the kind of the Error it raises; fails the test
// when it raises none.
template <typename Call>
ErrorKind KindRaisedBy(Call&& call) {
  try {
    call();
  } catch (const Error& error) {
    return error.Kind();
  }
  ADD_FAILURE() << "no error raised";
  return static_cast<ErrorKind>(-1);
}

}  // namespace korvane
