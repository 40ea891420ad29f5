// UTF-8 (the core's texts, the Programs port's names) to and from the UTF-16
// of the W calls, whatever the ANSI code page.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace dormil::shell {

std::wstring WideFromUtf8(std::string_view utf8);
std::string Utf8FromWide(std::wstring_view wide);
// A window's text (GetWindowTextW), UTF-8.
std::string ControlTextUtf8(HWND control);

}  // namespace dormil::shell
