/*
 * Inspects a screensaver file through the ports: a two-step read of its headers decides whether it
 * is a PE image, and a lookup with one fallback finds its display name.
 */
#include "saver_file_info.h"

#include <cstdint>

namespace dormil {
namespace {

constexpr std::uint32_t kDosHeaderSize = 0x40;
constexpr std::uint32_t kLfanewOffset = 0x3C;
constexpr std::uint32_t kPeSignatureSize = 4;
constexpr std::uint32_t kDescriptionStringId = 1;

// The caller guarantees four bytes from `at`. Going through unsigned char keeps a byte of 0x80 or
// more from being sign-extended over the higher bits.
std::uint32_t LittleEndian32(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    value |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
  }
  return value;
}

std::string Trimmed(const std::string& text) {
  const char* blanks = " \t\r\n";
  const std::size_t first = text.find_first_not_of(blanks);
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

}  // namespace

bool IsPeProgram(FileSystem& files, const std::string& path) {
  std::string header;
  // A short file can give fewer bytes than asked for, so the size is tested before the header is
  // indexed.
  if (!files.ReadFileBytes(path, 0, kDosHeaderSize, &header) || header.size() < kDosHeaderSize ||
      header[0] != 'M' || header[1] != 'Z') {
    return false;
  }
  const std::uint32_t lfanew = LittleEndian32(header, kLfanewOffset);
  std::string signature;
  if (!files.ReadFileBytes(path, lfanew, kPeSignatureSize, &signature)) return false;
  // The explicit length keeps the two zero bytes, at which a plain literal would end; a short read
  // compares unequal.
  return signature == std::string("PE\0\0", kPeSignatureSize);
}

std::string FriendlyScreenSaverName(Programs& programs, const std::string& path) {
  std::string text;
  if (programs.GetFileDescriptionA(path, &text)) {
    text = Trimmed(text);
    if (!text.empty()) return text;
  }
  // Drops whatever the description lookup left behind before the buffer is used again.
  text.clear();
  if (programs.LoadStringFromFileA(path, kDescriptionStringId, &text)) return Trimmed(text);
  return {};
}

}  // namespace dormil
