#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/child_process.h"

namespace korvane::testing_support {

struct Rgb {
  int red = 0;
  int green = 0;
  int blue = 0;
  bool operator==(const Rgb&) const = default;
};

struct Image {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;  // RGB, row by row
  Rgb At(int x, int y) const;
};

struct WindowInfo {
  bool exists = false;
  int width = 0;
  int height = 0;
  bool viewable = false;
};

// What the window system of a display knows about the windows on it, asked
// with the usual X tools, as a user's tools would see it.
class WindowSystem {
 public:
  explicit WindowSystem(const std::string& display);

  // Top-level windows with exactly this title.
  std::vector<std::string> FindWindows(const std::string& title, bool visibleOnly) const;
  WindowInfo Inspect(const std::string& id) const;
  // xprop's line for one property, e.g. "WM_NAME(STRING) = \"Korvane\"".
  std::string Property(const std::string& id, const std::string& name) const;
  // The cardinals of a 32-bit property such as _NET_WM_ICON.
  std::vector<std::uint32_t> Cardinals(const std::string& id, const std::string& name) const;
  std::optional<Image> Capture(const std::string& id) const;

  // The close request a window manager sends for the close button.
  void RequestClose(const std::string& id) const;
  // Gives the window the keyboard and types keys on the keyboard (xdotool
  // names: "Return", "shift+Tab").
  void PressKeys(const std::string& id, const std::string& keys) const;
  std::string PrimarySelection() const;

  const ChildEnvironment& Environment() const { return environment_; }

 private:
  std::string display_;
  ChildEnvironment environment_;
};

// An icon file laid over a background of one colour, as a window shows it.
std::optional<Image> LoadImageOver(const std::string& path, Rgb background);

// Whether `part` appears somewhere in `whole`, each channel within `tolerance`.
bool ContainsImage(const Image& whole, const Image& part, int tolerance);

// Asks `condition` until it holds or the deadline passes; its last answer.
bool WaitUntil(const std::function<bool()>& condition,
               std::chrono::milliseconds deadline = std::chrono::seconds(30));

}  // namespace korvane::testing_support
