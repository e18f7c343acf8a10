#include "gtk/window_system.h"

#include <X11/Xlib.h>

#include <cstdlib>
#include <sstream>
#include <thread>

namespace korvane::testing_support {
namespace {

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) {
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

// The number after "label" on one of xwininfo's lines.
int NumberAfter(const std::string& text, const std::string& label) {
  const std::size_t at = text.find(label);
  return at == std::string::npos ? -1 : std::atoi(text.c_str() + at + label.size());
}

// A PPM of type P6 with 8-bit channels: what ImageMagick writes for "ppm:-".
std::optional<Image> ReadPpm(const std::string& bytes) {
  std::istringstream stream(bytes);
  std::string magic;
  int maximum = 0;
  Image image;
  stream >> magic >> image.width >> image.height >> maximum;
  if (!stream || magic != "P6" || maximum != 255) return std::nullopt;
  stream.get();  // the one blank after the header
  const std::size_t size = static_cast<std::size_t>(image.width) * image.height * 3;
  image.pixels.resize(size);
  stream.read(reinterpret_cast<char*>(image.pixels.data()), static_cast<std::streamsize>(size));
  if (static_cast<std::size_t>(stream.gcount()) != size) return std::nullopt;
  return image;
}

bool MatchesAt(const Image& whole, const Image& part, int left, int top, int tolerance) {
  for (int y = 0; y < part.height; ++y) {
    for (int x = 0; x < part.width; ++x) {
      const Rgb a = whole.At(left + x, top + y);
      const Rgb b = part.At(x, y);
      if (std::abs(a.red - b.red) > tolerance || std::abs(a.green - b.green) > tolerance ||
          std::abs(a.blue - b.blue) > tolerance)
        return false;
    }
  }
  return true;
}

}  // namespace

Rgb Image::At(int x, int y) const {
  const std::size_t at = (static_cast<std::size_t>(y) * width + x) * 3;
  return {pixels[at], pixels[at + 1], pixels[at + 2]};
}

WindowSystem::WindowSystem(const std::string& display) : display_(display) {
  environment_.Set("DISPLAY", display).Unset("WAYLAND_DISPLAY");
}

std::vector<std::string> WindowSystem::FindWindows(const std::string& title,
                                                   bool visibleOnly) const {
  std::vector<std::string> argv = {"xdotool", "search"};
  if (visibleOnly) argv.push_back("--onlyvisible");
  argv.insert(argv.end(), {"--name", "^" + title + "$"});
  return Lines(RunTool(argv, environment_).output);
}

WindowInfo WindowSystem::Inspect(const std::string& id) const {
  const ToolResult result = RunTool({"xwininfo", "-id", id}, environment_);
  WindowInfo info;
  info.exists = result.status == 0;
  info.width = NumberAfter(result.output, "Width: ");
  info.height = NumberAfter(result.output, "Height: ");
  info.viewable = result.output.find("Map State: IsViewable") != std::string::npos;
  return info;
}

std::string WindowSystem::Property(const std::string& id, const std::string& name) const {
  const std::vector<std::string> lines =
      Lines(RunTool({"xprop", "-id", id, name}, environment_).output);
  return lines.empty() ? "" : lines.front();
}

std::vector<std::uint32_t> WindowSystem::Cardinals(const std::string& id,
                                                   const std::string& name) const {
  const std::string output =
      RunTool({"xprop", "-id", id, "-notype", "-f", name, "32c", name}, environment_).output;
  std::vector<std::uint32_t> values;
  const std::size_t equals = output.find(" = ");
  if (equals == std::string::npos) return values;
  std::istringstream stream(output.substr(equals + 3));
  for (std::string item; std::getline(stream, item, ',');)
    values.push_back(static_cast<std::uint32_t>(std::strtoul(item.c_str(), nullptr, 10)));
  return values;
}

std::optional<Image> WindowSystem::Capture(const std::string& id) const {
  const ToolResult result =
      RunTool({"import", "-window", id, "-depth", "8", "ppm:-"}, environment_);
  if (result.status != 0) return std::nullopt;
  return ReadPpm(result.output);
}

void WindowSystem::RequestClose(const std::string& id) const {
  Display* display = XOpenDisplay(display_.c_str());
  if (display == nullptr) return;
  const Window window = std::strtoul(id.c_str(), nullptr, 0);
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, window, False, NoEventMask, &event);
  XSync(display, False);
  XCloseDisplay(display);
}

void WindowSystem::PressKeys(const std::string& id, const std::string& keys) const {
  RunTool({"xdotool", "windowfocus", "--sync", id, "key", "--clearmodifiers", keys}, environment_);
}

std::string WindowSystem::PrimarySelection() const {
  // The owner of the selection answers from its main loop; a hung one must
  // not hang the test.
  return RunTool({"timeout", "10", "xclip", "-o", "-selection", "primary"}, environment_).output;
}

std::optional<Image> LoadImageOver(const std::string& path, Rgb background) {
  const std::string colour = "rgb(" + std::to_string(background.red) + "," +
                             std::to_string(background.green) + "," +
                             std::to_string(background.blue) + ")";
  const ToolResult result =
      RunTool({"convert", path, "-background", colour, "-flatten", "-depth", "8", "ppm:-"},
              ChildEnvironment());
  if (result.status != 0) return std::nullopt;
  return ReadPpm(result.output);
}

bool ContainsImage(const Image& whole, const Image& part, int tolerance) {
  for (int top = 0; top + part.height <= whole.height; ++top) {
    for (int left = 0; left + part.width <= whole.width; ++left) {
      if (MatchesAt(whole, part, left, top, tolerance)) return true;
    }
  }
  return false;
}

bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds deadline) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  for (;;) {
    if (condition()) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

}  // namespace korvane::testing_support
