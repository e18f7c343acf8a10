find_package(GTest REQUIRED)
include(GoogleTest)

# korvane_add_test(<name> SOURCES <files...> [LIBS <targets...>] [LABELS <labels...>]
#                  [PROPERTIES <name> <value>...])
# One test executable per unit, its cases registered with CTest one by one,
# each with the given test properties besides.
function(korvane_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;LABELS;PROPERTIES" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE korvane_test_support ${ARG_LIBS} GTest::gmock_main)
  set(properties TIMEOUT 300 ENVIRONMENT "KORVANE_FIXTURES=${CMAKE_CURRENT_SOURCE_DIR}/fixtures")
  if(ARG_LABELS)
    list(APPEND properties LABELS "${ARG_LABELS}")
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ${properties} ${ARG_PROPERTIES})
endfunction()
