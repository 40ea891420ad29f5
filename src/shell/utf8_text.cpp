/*
 * Converts between UTF-8 and UTF-16 in two calls, one to measure and one to fill; a window's text
 * is read as UTF-16, then converted the same way.
 */
#include "utf8_text.h"

namespace dormil::shell {

std::wstring WideFromUtf8(std::string_view utf8) {
  if (utf8.empty()) return {};
  const int bytes = static_cast<int>(utf8.size());
  // The explicit byte count keeps a terminator out of the length: the two bytes of "é" give 1.
  const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), bytes, nullptr, 0);
  if (length <= 0) return {};
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), bytes, wide.data(), length);
  return wide;
}

std::string Utf8FromWide(std::wstring_view wide) {
  if (wide.empty()) return {};
  const int units = static_cast<int>(wide.size());
  const int length =
      WideCharToMultiByte(CP_UTF8, 0, wide.data(), units, nullptr, 0, nullptr, nullptr);
  if (length <= 0) return {};
  std::string utf8(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), units, utf8.data(), length, nullptr, nullptr);
  return utf8;
}

std::string ControlTextUtf8(HWND control) {
  const int length = GetWindowTextLengthW(control);
  if (length <= 0) return {};
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  const int got = GetWindowTextW(control, text.data(), length + 1);
  // GetWindowTextLengthW may overestimate, so the count actually copied decides; this also drops
  // the terminator's extra unit.
  text.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  return Utf8FromWide(text);
}

}  // namespace dormil::shell
