# Whether the tests and the benchmarks are configured: korvaneBuildTests and
# korvaneBuildBenchmarks from KORVANE_TESTS and KORVANE_BENCHMARKS (ON, OFF
# or AUTO). ON leaves it to the REQUIRED searches of tests/ and bench/ to
# stop the configuration when something is missing; AUTO first looks for the
# same things quietly here, and leaves the tests out, saying what is missing,
# when any of them is not found. A REQUIRED search added to tests/ or bench/
# is added here as well.

set(korvaneTestsHowTo "scripts/install-deps.sh installs them")

function(korvane_missing_test_needs outVar)
  set(missing)
  find_package(GTest QUIET)
  if(NOT GTest_FOUND)
    list(APPEND missing "GoogleTest (libgtest-dev, libgmock-dev)")
  endif()
  pkg_check_modules(korvaneTestProbeX11 QUIET x11)
  if(NOT korvaneTestProbeX11_FOUND)
    list(APPEND missing "Xlib (libx11-dev)")
  endif()
  foreach(tool help2man dpkg-deb lintian)
    find_program(korvaneTestProbe_${tool} ${tool})
    if(NOT korvaneTestProbe_${tool})
      list(APPEND missing ${tool})
    endif()
  endforeach()
  set(${outVar} "${missing}" PARENT_SCOPE)
endfunction()

set(korvaneBuildTests OFF)
string(TOUPPER "${KORVANE_TESTS}" korvaneMode)
if(korvaneMode STREQUAL "AUTO")
  korvane_missing_test_needs(korvaneTestsMissing)
  if(korvaneTestsMissing)
    list(JOIN korvaneTestsMissing ", " korvaneTestsMissing)
    message(STATUS "The tests are left out: ${korvaneTestsMissing} not found "
                   "(${korvaneTestsHowTo}; -DKORVANE_TESTS=ON makes this an error)")
  else()
    set(korvaneBuildTests ON)
  endif()
elseif(KORVANE_TESTS)
  set(korvaneBuildTests ON)
endif()

# The router's benchmark drives the server with the tests' support library,
# so there are no benchmarks without the tests.
set(korvaneBuildBenchmarks OFF)
string(TOUPPER "${KORVANE_BENCHMARKS}" korvaneMode)
if(korvaneMode STREQUAL "AUTO")
  if(korvaneBuildTests)
    find_package(benchmark QUIET)
    if(benchmark_FOUND)
      set(korvaneBuildBenchmarks ON)
    else()
      message(STATUS "The benchmarks are left out: Google Benchmark (libbenchmark-dev) not found "
                     "(${korvaneTestsHowTo}; -DKORVANE_BENCHMARKS=ON makes this an error)")
    endif()
  endif()
elseif(KORVANE_BENCHMARKS)
  if(NOT korvaneBuildTests)
    message(FATAL_ERROR "The benchmarks need the tests (KORVANE_TESTS)")
  endif()
  set(korvaneBuildBenchmarks ON)
endif()
