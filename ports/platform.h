#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace korvane {

// The desktop services the server's own code relies on. The adapters in
// platform/ implement them on GLib, libcurl and GTK; tests may implement
// them too. Nothing here may throw across a C callback: the adapters catch
// at their boundary.

enum class MessageIcon { kInformation, kWarning };

// A repeating timer whose ticks arrive on the server's thread. A tick never
// starts while the handler of the previous one is still running.
class Timer {
 public:
  virtual ~Timer() = default;
  // 0 stops the timer; any other value (re)starts it with that period.
  virtual void SetInterval(int milliseconds) = 0;
};

// Transfer control state numbers, as they are published to the host.
inline constexpr int kStateNone = 0;
inline constexpr int kStateError = 11;
inline constexpr int kStateResponseCompleted = 12;

// How long one request may take, unless the program is told otherwise.
inline constexpr int kDefaultTimeoutSeconds = 60;

// The codes below 100 that a failed request reports instead of an HTTP
// status: the transfer library's own (libcurl's CURLcode). These four mean
// the site could not be reached, or did not answer in time.
inline constexpr long kTransferCannotResolveProxy = 5;
inline constexpr long kTransferCannotResolveHost = 6;
inline constexpr long kTransferCannotConnect = 7;
inline constexpr long kTransferTimedOut = 28;

// The text by which a proxy's own page is known: a reply holding it is the
// proxy's answer, not the site's, whatever its HTTP status.
inline constexpr std::string_view kProxyPageMarker = "Proxy Client Configuration";

// A synchronous HTTP transfer. State changes are reported to the handler
// given at creation while a request runs.
class Transfer {
 public:
  virtual ~Transfer() = default;
  // Fetches `url` and returns the body as UTF-8. A request that fails (no
  // connection, time-out, no reply, a reply over the size cap, an HTTP status
  // other than 2xx) raises Error after reporting state 11; then the code is
  // the HTTP status and the text its reason phrase, or for a failure before
  // any status the transfer library's code (below 100) and its text. A
  // proxy page is returned whatever its status.
  virtual std::string Fetch(const std::string& url) = 0;
  virtual bool StillExecuting() const = 0;
  // The code and text of the last failure (valid after state 11).
  virtual long ResponseCode() const = 0;
  virtual std::string ResponseInfo() const = 0;
};

// A top-level window holding a browser view that fills it. Closing it only
// hides it. Navigation runs on its own: the call returns at once.
class PageWindow {
 public:
  virtual ~PageWindow() = default;
  virtual void Show() = 0;  // not modal
  virtual void Hide() = 0;
  virtual void Navigate(const std::string& urlOrPath) = 0;
};

class Platform {
 public:
  virtual ~Platform() = default;

  virtual std::unique_ptr<Timer> CreateTimer(std::function<void()> onTick) = 0;
  virtual std::unique_ptr<Transfer> CreateTransfer(std::function<void(int state)> onState) = 0;
  virtual std::unique_ptr<PageWindow> CreatePageWindow() = 0;

  // Dispatches every waiting event (host calls included) and returns.
  virtual void Yield() = 0;

  // A modal box with an OK button and the title Korvane; returns when it is
  // closed. Pending events are still dispatched while it is open.
  virtual void MessageBox(const std::string& prompt, MessageIcon icon) = 0;

  // Runs the event loop until no page window is on screen, so that a program
  // with nothing else to do can keep its windows up until the user closes
  // them. Returns at once on a platform whose windows never show.
  virtual void WaitForWindowsClosed() {}

  // Hands the memory that the process holds but no longer uses back to the
  // system. A run calls it when it ends, so that a large reply does not
  // keep the process big while it waits for the next run.
  virtual void ReturnFreeMemory() {}

  // The program's own directory, without a trailing separator.
  virtual std::string ProgramDirectory() = 0;

  // Creates or empties the file and writes `content` as it stands. Raises
  // Error when the file cannot be written.
  virtual void WriteTextFile(const std::string& path, std::string_view content) = 0;
};

}  // namespace korvane
