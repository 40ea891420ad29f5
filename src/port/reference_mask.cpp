#include "reference_mask.h"

#include <string>
#include <vector>

namespace dormil {

namespace {

// A character as one number: a single byte is its value (0-255), a
// double-byte character 0x10000 plus its two bytes. The DOS wildcards the
// mask is rewritten into are negative, so they never clash with a character.
using Char = int;
constexpr Char kStar = -1;
constexpr Char kDosStar = -2;
constexpr Char kDosQm = -3;
constexpr Char kDosDot = -4;

Char Byte(char c) { return static_cast<unsigned char>(c); }

std::vector<Char> Characters(std::string_view text, const LeadByteTable& lead) {
  std::vector<Char> out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (lead.IsLead(text[i]) && i + 1 < text.size()) {
      out.push_back(0x10000 | (Byte(text[i]) << 8) | Byte(text[i + 1]));
      ++i;
    } else {
      out.push_back(Byte(text[i]));
    }
  }
  return out;
}

Char Upper(Char c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; }

// kernel32's rewriting of the mask.
std::vector<Char> Rewrite(std::string_view maskText, const LeadByteTable& lead) {
  std::vector<Char> mask = Characters(maskText, lead);
  const bool endedInDot = !mask.empty() && mask.back() == '.';
  while (!mask.empty() && (mask.back() == '.' || mask.back() == ' ')) mask.pop_back();
  if (mask == std::vector<Char>{'*', '.', '*'}) return {kStar};
  std::vector<Char> out;
  for (std::size_t i = 0; i < mask.size(); ++i) {
    const Char c = mask[i];
    Char token = Upper(c);
    if (c == '*') token = kStar;
    if (c == '?' || c == '>') token = kDosQm;
    if (c == '<') token = kDosStar;
    if (c == '"') token = kDosDot;
    if (i > 0 && c == '.' && mask[i - 1] == '*') out.back() = kDosStar;
    if (i > 0 && (c == '?' || c == '*') && mask[i - 1] == '.') out.back() = kDosDot;
    out.push_back(token);
  }
  if (endedInDot && !mask.empty() && mask.back() == '*') out.back() = kDosStar;
  return out;
}

// Whether name[n...] is in the language of mask[m...]: plain recursion over
// the rules, with each (m, n) answered once, so that masks full of stars cost
// mask length x name length steps instead of exponentially many.
class Matcher {
 public:
  Matcher(const std::vector<Char>& mask, const std::vector<Char>& name)
      : mask_(mask), name_(name), known_((mask.size() + 1) * (name.size() + 1), kUnknown) {
    for (std::size_t i = 0; i < name.size(); ++i) {
      if (name[i] == '.') lastDot_ = i;
    }
  }

  bool Match(std::size_t m, std::size_t n) {
    signed char& known = known_[m * (name_.size() + 1) + n];
    if (known == kUnknown) known = Decide(m, n) ? 1 : 0;
    return known == 1;
  }

 private:
  static constexpr signed char kUnknown = -1;

  bool Decide(std::size_t m, std::size_t n) {
    const bool nameEnd = n == name_.size();
    if (m == mask_.size()) return nameEnd;
    const Char token = mask_[m];
    if (token == kStar) return Match(m + 1, n) || (!nameEnd && Match(m, n + 1));
    if (token == kDosStar) {
      return Match(m + 1, n) || (!nameEnd && n != lastDot_ && Match(m, n + 1));
    }
    if (token == kDosQm) {
      if (nameEnd || name_[n] == '.') return Match(m + 1, n);
      return Match(m + 1, n + 1);
    }
    if (token == kDosDot) {
      if (nameEnd) return Match(m + 1, n);
      return name_[n] == '.' && Match(m + 1, n + 1);
    }
    return !nameEnd && Upper(name_[n]) == token && Match(m + 1, n + 1);
  }

  const std::vector<Char>& mask_;
  const std::vector<Char>& name_;
  std::vector<signed char> known_;
  std::size_t lastDot_ = std::string::npos;  // where the name's last "." is
};

}  // namespace

ReferenceMask::ReferenceMask(std::string_view mask, const LeadByteTable& lead)
    : lead_(lead), tokens_(Rewrite(mask, lead)) {}

bool ReferenceMask::Matches(std::string_view name) const {
  // An empty name never matches; neither does an empty mask (the pattern then
  // names the directory itself).
  if (tokens_.empty() || name.empty()) return false;
  const std::vector<Char> characters = Characters(name, lead_);
  return Matcher(tokens_, characters).Match(0, 0);
}

bool ReferenceMaskMatches(std::string_view mask, std::string_view name, const LeadByteTable& lead) {
  return ReferenceMask(mask, lead).Matches(name);
}

}  // namespace dormil
