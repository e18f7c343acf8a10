# Some compilers drop a store that a call's result would overwrite even when
# the call throws, so the value set before a step that fails is lost:
#   std::string_view text = field;
#   try { text = MayThrow(); } catch (...) {}   // text is now garbage
# GCC 12.2 (Debian 12) does this at -O1 and above for small aggregates
# (std::string_view, std::optional, plain structs). Every skip-on-error step
# of the processors relies on the earlier value surviving, so when the
# compiler shows the fault, dead-store elimination is turned off for the
# whole build. The check compiles and runs the pattern with the build's own
# flags for the chosen build type.
include(CheckCXXSourceRuns)
include(CMakePushCheckState)

cmake_push_check_state(RESET)
string(TOUPPER "${CMAKE_BUILD_TYPE}" korvaneBuildType)
set(CMAKE_REQUIRED_FLAGS "${CMAKE_CXX_FLAGS_${korvaneBuildType}}")
set(korvaneDeadStoreProbe [=[
#include <optional>
#include <string_view>
struct Failure {};
[[noreturn]] __attribute__((noinline)) void Fail() { throw Failure{}; }
__attribute__((noinline)) std::string_view Inner(std::string_view text) {
  if (text.size() < 2) Fail();
  return text.substr(1);
}
__attribute__((noinline)) std::optional<int> Number(std::string_view text) {
  if (text.size() < 2) Fail();
  return 3;
}
template <typename Step> void Skip(Step&& step) {
  try { step(); } catch (const Failure&) {}
}
__attribute__((noinline)) std::size_t KeptView(std::string_view field) {
  std::string_view text = "unchanged";
  Skip([&] { text = Inner(field); });
  return text.size();
}
__attribute__((noinline)) int KeptNumber(std::string_view field) {
  std::optional<int> number = 9;
  Skip([&] { number = Number(field); });
  return number.value_or(-1);
}
int main() { return KeptView("x") == 9 && KeptNumber("x") == 9 ? 0 : 1; }
]=])
check_cxx_source_runs("${korvaneDeadStoreProbe}" KORVANE_KEEPS_STORES_BEFORE_THROWING_CALLS)
cmake_pop_check_state()
if(NOT KORVANE_KEEPS_STORES_BEFORE_THROWING_CALLS)
  message(STATUS "The compiler drops stores before throwing calls: building with -fno-tree-dse")
  add_compile_options(-fno-tree-dse)
endif()
