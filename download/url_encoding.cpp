#include "download/url_encoding.h"

namespace korvane {
namespace {

bool NeedsEncoding(unsigned char c) {
  if (c <= 0x20 || c >= 0x7F) return true;
  constexpr std::string_view kReserved = "\"#%&+<>?=[]\\`{|}";
  return kReserved.find(static_cast<char>(c)) != std::string_view::npos;
}

}  // namespace

std::string EncodeSymbolForUrl(std::string_view symbol) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string encoded;
  encoded.reserve(symbol.size());
  for (char c : symbol) {
    const auto byte = static_cast<unsigned char>(c);
    if (NeedsEncoding(byte)) {
      encoded += '%';
      encoded += kHex[byte >> 4];
      encoded += kHex[byte & 0x0F];
    } else {
      encoded += c;
    }
  }
  return encoded;
}

}  // namespace korvane
