// korvane-page-probe: a host of the server for the desktop tests. It makes
// its platform the way the programs do, drives one QuoteServer on it, and
// takes commands line by line on standard input while the GLib main loop
// runs; what happens goes out line by line on standard output.
//
//   site N               SetWebSite(N)                      -> ok
//   download SYMBOLS     StartDownload(SYMBOLS)             -> ok
//   show-original        ShowOriginal()                     -> ok
//   wait-closed          waits until no page window shows   -> closed
//   ping                 answered at once, also while a message box is open -> pong
//   mapped TEXT          whether a mapped file's path holds TEXT -> mapped yes|no
//   quit                 ends the program (also at the end of the input)
//
// Events of the server: "status TEXT", "complete", "alldone".

#include <glib.h>

#include <fstream>
#include <iostream>
#include <memory>
#include <string>

#include "download/server_runtime.h"
#include "platform/desktop_platform.h"

namespace korvane {
namespace {

void Say(const std::string& line) {
  std::cout << line << std::endl;
}

class PrintingHost : public QuoteServerEvents {
 public:
  void StatusChange(const std::string& txtStatus) override { Say("status " + txtStatus); }
  void DownloadComplete(const Variant&) override { Say("complete"); }
  void DownloadAllDone() override { Say("alldone"); }
};

// Whether a file whose path holds `text` is mapped into this process.
bool Mapped(const std::string& text) {
  std::ifstream maps("/proc/self/maps");
  for (std::string line; std::getline(maps, line);) {
    if (line.find(text) != std::string::npos) return true;
  }
  return false;
}

class Probe {
 public:
  Probe() : platform_(CreateDesktopPlatform()), runtime_(*platform_) {
    server_ = runtime_.CreateQuoteServer(host_);
  }

  // Returns false when the program should end.
  bool Run(const std::string& line) {
    const std::size_t blank = line.find(' ');
    const std::string command = line.substr(0, blank);
    const std::string argument = blank == std::string::npos ? "" : line.substr(blank + 1);
    if (command == "quit") return false;
    try {
      Say(Answer(command, argument));
    } catch (const Error& failure) {
      Say(std::string("error ") + failure.what());
    }
    return true;
  }

 private:
  std::string Answer(const std::string& command, const std::string& argument) {
    if (command == "site") {
      server_->SetWebSite(std::stoi(argument));
    } else if (command == "download") {
      server_->StartDownload(Variant(argument));
    } else if (command == "show-original") {
      server_->ShowOriginal();
    } else if (command == "wait-closed") {
      platform_->WaitForWindowsClosed();
      return "closed";
    } else if (command == "ping") {
      return "pong";
    } else if (command == "mapped") {
      return Mapped(argument) ? "mapped yes" : "mapped no";
    } else {
      return "unknown " + command;
    }
    return "ok";
  }

  PrintingHost host_;
  std::unique_ptr<Platform> platform_;
  ServerRuntime runtime_;
  std::unique_ptr<QuoteServer> server_;
};

struct Session {
  Probe* probe;
  GMainLoop* loop;
};

gboolean ReadCommand(GIOChannel* input, GIOCondition, gpointer data) {
  auto* session = static_cast<Session*>(data);
  gchar* text = nullptr;
  gsize length = 0;
  const GIOStatus status = g_io_channel_read_line(input, &text, &length, nullptr, nullptr);
  std::string line = text != nullptr ? std::string(text, length) : "";
  g_free(text);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
    line.pop_back();
  bool goOn = status == G_IO_STATUS_NORMAL || status == G_IO_STATUS_AGAIN;
  if (goOn && !line.empty()) goOn = session->probe->Run(line);
  if (!goOn) g_main_loop_quit(session->loop);
  return goOn ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
}

int Main() {
  Probe probe;
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  Session session{&probe, loop};
  GIOChannel* input = g_io_channel_unix_new(0);
  g_io_add_watch(input, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP), ReadCommand, &session);
  Say("ready");
  g_main_loop_run(loop);
  g_io_channel_unref(input);
  g_main_loop_unref(loop);
  return 0;
}

}  // namespace
}  // namespace korvane

int main() {
  return korvane::Main();
}
