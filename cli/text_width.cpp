#include "cli/text_width.h"

#include <glib.h>

namespace korvane {

std::size_t TerminalWidth(std::string_view text) {
  if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) return text.size();
  std::size_t width = 0;
  const char* end = text.data() + text.size();
  for (const char* p = text.data(); p < end; p = g_utf8_next_char(p)) {
    const gunichar c = g_utf8_get_char(p);
    if (g_unichar_iszerowidth(c)) continue;
    width += g_unichar_iswide(c) ? 2 : 1;
  }
  return width;
}

std::string PadToWidth(std::string text, std::size_t width) {
  const std::size_t shown = TerminalWidth(text);
  if (shown < width) text.append(width - shown, ' ');
  return text;
}

}  // namespace korvane
