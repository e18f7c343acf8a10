#pragma once

#include <glib.h>

#include <vector>

namespace korvane {

// Whether a program is done once its command line is read, and with what
// exit status.
struct ProgramStart {
  bool done = false;  // answered --help or --version, or refused the command line
  int status = 0;
};

// Reads the command line of korvane-server or korvane-worker against
// `entries` and a --version of its own, with `summary` in --help. Answers
// --help and --version; an unknown option or any argument is refused with
// status 2.
ProgramStart ReadProgramOptions(int argc, char** argv, const char* summary,
                                std::vector<GOptionEntry> entries);

// A setting of korvane-server from the environment: the whole number in
// the variable `name`, or `fallback` when it is unset or holds anything
// else, which is warned about.
unsigned UnsignedSetting(const char* name, unsigned fallback);

}  // namespace korvane
