#include "reference_mask.h"

#include <string>
#include <vector>

namespace dormil {

namespace {

// Stand-ins for the DOS wildcards once the mask is rewritten; they cannot
// clash with a character, which is held as its own string.
const std::string kStar = "\x01*";
const std::string kDosStar = "\x01<";
const std::string kDosQm = "\x01>";
const std::string kDosDot = "\x01\"";

// The characters of a string: one string of one byte, or two for a
// double-byte character.
std::vector<std::string> Characters(std::string_view text, const LeadByteTable& lead) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (lead.IsLead(text[i]) && i + 1 < text.size()) {
      out.emplace_back(text.substr(i, 2));
      ++i;
    } else {
      out.emplace_back(text.substr(i, 1));
    }
  }
  return out;
}

std::string Upper(std::string c) {
  if (c.size() == 1 && c[0] >= 'a' && c[0] <= 'z') c[0] = static_cast<char>(c[0] - 'a' + 'A');
  return c;
}

// kernel32's rewriting of the mask.
std::vector<std::string> Rewrite(std::string_view maskText, const LeadByteTable& lead) {
  std::vector<std::string> mask = Characters(maskText, lead);
  const bool endedInDot = !mask.empty() && mask.back() == ".";
  while (!mask.empty() && (mask.back() == "." || mask.back() == " ")) mask.pop_back();
  if (mask == std::vector<std::string>{"*", ".", "*"}) return {kStar};
  std::vector<std::string> out;
  for (std::size_t i = 0; i < mask.size(); ++i) {
    const std::string& c = mask[i];
    std::string token = Upper(c);
    if (c == "*") token = kStar;
    if (c == "?" || c == ">") token = kDosQm;
    if (c == "<") token = kDosStar;
    if (c == "\"") token = kDosDot;
    if (i > 0 && c == "." && mask[i - 1] == "*") out.back() = kDosStar;
    if (i > 0 && (c == "?" || c == "*") && mask[i - 1] == ".") out.back() = kDosDot;
    out.push_back(token);
  }
  if (endedInDot && !mask.empty() && mask.back() == "*") out.back() = kDosStar;
  return out;
}

bool IsLastDot(const std::vector<std::string>& name, std::size_t n) {
  if (name[n] != ".") return false;
  for (std::size_t i = n + 1; i < name.size(); ++i) {
    if (name[i] == ".") return false;
  }
  return true;
}

// Whether name[n...] is in the language of mask[m...].
bool Match(const std::vector<std::string>& mask, std::size_t m,
           const std::vector<std::string>& name, std::size_t n) {
  const bool nameEnd = n == name.size();
  if (m == mask.size()) return nameEnd;
  const std::string& token = mask[m];
  if (token == kStar) {
    return Match(mask, m + 1, name, n) || (!nameEnd && Match(mask, m, name, n + 1));
  }
  if (token == kDosStar) {
    return Match(mask, m + 1, name, n) ||
           (!nameEnd && !IsLastDot(name, n) && Match(mask, m, name, n + 1));
  }
  if (token == kDosQm) {
    if (nameEnd || name[n] == ".") return Match(mask, m + 1, name, n);
    return Match(mask, m + 1, name, n + 1);
  }
  if (token == kDosDot) {
    if (nameEnd) return Match(mask, m + 1, name, n);
    return name[n] == "." && Match(mask, m + 1, name, n + 1);
  }
  return !nameEnd && Upper(name[n]) == token && Match(mask, m + 1, name, n + 1);
}

}  // namespace

bool ReferenceMaskMatches(std::string_view mask, std::string_view name, const LeadByteTable& lead) {
  const std::vector<std::string> tokens = Rewrite(mask, lead);
  // An empty name never matches; neither does an empty mask (the pattern then
  // names the directory itself).
  if (tokens.empty() || name.empty()) return false;
  return Match(tokens, 0, Characters(name, lead), 0);
}

}  // namespace dormil
