#include "cli/text_width.h"

#include <glib.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace korvane {

namespace {

std::size_t CharacterWidth(gunichar c) {
  if (g_unichar_iszerowidth(c)) return 0;
  return g_unichar_iswide(c) ? 2 : 1;
}

bool IsUtf8(std::string_view text) {
  return g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr);
}

}  // namespace

std::size_t TerminalWidth(std::string_view text) {
  if (!IsUtf8(text)) return text.size();
  std::size_t width = 0;
  const char* end = text.data() + text.size();
  for (const char* p = text.data(); p < end; p = g_utf8_next_char(p))
    width += CharacterWidth(g_utf8_get_char(p));
  return width;
}

std::string CutToWidth(std::string_view text, std::size_t width) {
  if (!IsUtf8(text)) return std::string(text.substr(0, width));
  std::size_t shown = 0;
  const char* end = text.data() + text.size();
  const char* p = text.data();
  while (p < end) {
    const std::size_t next = shown + CharacterWidth(g_utf8_get_char(p));
    if (next > width) break;
    shown = next;
    p = g_utf8_next_char(p);
  }
  return std::string(text.data(), p);
}

std::string PadToWidth(std::string text, std::size_t width) {
  const std::size_t shown = TerminalWidth(text);
  if (shown < width) text.append(width - shown, ' ');
  return text;
}

std::size_t StderrColumns() {
  winsize size{};
  if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) return 80;
  return size.ws_col;
}

}  // namespace korvane
