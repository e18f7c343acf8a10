#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/files.h"
#include "support/scripted_site.h"
#include "support/temp_dir.h"

namespace korvane::testing_support {

inline constexpr std::chrono::seconds kAnswerDeadline{30};

// What every desktop test needs: a program directory of its own, a scripted
// site as the only web server within reach, and probes (korvane-page-probe)
// started with an environment that points them at both. At the end of a test
// every probe is told to quit and must end cleanly: a sanitizer report in a
// probe fails the test.
class DesktopTest : public ::testing::Test {
 protected:
  // No display, the cache in the test's directory, every request through the
  // scripted site.
  ChildEnvironment BaseEnvironment() const {
    ChildEnvironment environment;
    environment.Set("XDG_CACHE_HOME", dir_.Path())
        .Set("http_proxy", site_.ProxyUrl())
        .Unset("DISPLAY")
        .Unset("WAYLAND_DISPLAY")
        .Unset("GDK_BACKEND")
        .Unset("KORVANE_GTK_MODULE");
    // For the sanitizer build. GTK, fontconfig and WebKit keep caches to the
    // end of a process, which LeakSanitizer would report against the probe:
    // the suppressions name those libraries, and they can only match when
    // stacks are unwound in full through libraries built without frame
    // pointers. The dynamic TLS of WebKit's threads trips LeakSanitizer's
    // scan of it (a crash in its tracer), so that scan is left out.
    const char* lsan = g_getenv("LSAN_OPTIONS");
    environment.Set("LSAN_OPTIONS", std::string(lsan != nullptr ? lsan : "") +
                                        ":fast_unwind_on_malloc=0:intercept_tls_get_addr=0"
                                        ":suppressions=" KORVANE_LSAN_SUPPRESSIONS);
    for (const char* name : {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "no_proxy",
                             "NO_PROXY", "HTTP_PROXY"})
      environment.Unset(name);
    return environment;
  }

  ChildProcess& StartProbe(const ChildEnvironment& environment) {
    const std::string errors = dir_.Path() + "/probe-" + std::to_string(probes_.size()) + ".err";
    probeErrors_.push_back(errors);
    probes_.push_back(std::make_unique<ChildProcess>(std::vector<std::string>{KORVANE_PAGE_PROBE},
                                                     environment, errors));
    ChildProcess& probe = *probes_.back();
    EXPECT_TRUE(probe.WaitForLine("ready", kAnswerDeadline)) << ProbeErrors(probes_.size() - 1);
    return probe;
  }

  // Sends a command and waits for its answer.
  static bool Command(ChildProcess& probe, const std::string& line,
                      const std::string& answer = "ok") {
    probe.Send(line);
    return probe.WaitForLine(answer, kAnswerDeadline);
  }

  // Runs a whole download of one symbol on a site and waits for its end.
  static bool Download(ChildProcess& probe, int site, const std::string& symbol) {
    return Command(probe, "site " + std::to_string(site)) && Command(probe, "download " + symbol) &&
           probe.WaitForLine("alldone", kAnswerDeadline);
  }

  std::string ProbeErrors(std::size_t index = 0) const {
    return index < probeErrors_.size() ? ReadFile(probeErrors_[index]) : "";
  }

  std::string SavedFile(const std::string& name) const {
    return ReadFile(dir_.Path() + "/korvane/" + name);
  }

  void TearDown() override {
    for (std::size_t i = 0; i < probes_.size(); ++i) {
      probes_[i]->Send("quit");
      EXPECT_EQ(probes_[i]->Finish(kAnswerDeadline), 0)
          << "the probe did not end cleanly; its standard error:\n"
          << ProbeErrors(i);
    }
    probes_.clear();
  }

  TempDir dir_;
  ScriptedSite site_;

 private:
  std::vector<std::unique_ptr<ChildProcess>> probes_;
  std::vector<std::string> probeErrors_;
};

}  // namespace korvane::testing_support
