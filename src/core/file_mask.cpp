#include "file_mask.h"

#include <array>
#include <cstddef>

namespace dormil {

namespace {

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// One character of the mask before rewriting: its bytes and the byte it was
// written as when it is a single byte (0 for a double-byte character).
struct MaskChar {
  char first;
  char second;
  bool doubleByte;
  char ascii() const { return doubleByte ? '\0' : first; }
};

// The set of states of the matching automaton (state i: tokens 0..i-1 matched).
class StateSet {
 public:
  void Clear() { words_.fill(0); }
  void Set(std::size_t i) { words_[i / 64] |= std::uint64_t{1} << (i % 64); }
  bool Has(std::size_t i) const { return (words_[i / 64] >> (i % 64)) & 1u; }
  bool Empty() const {
    for (std::uint64_t word : words_) {
      if (word != 0) return false;
    }
    return true;
  }

 private:
  std::array<std::uint64_t, 5> words_{};  // 320 states: kMaxTokens + 1 fit
};

}  // namespace

FileMask::FileMask(std::string_view mask, const LeadByteTable& lead) : lead_(lead) {
  std::vector<MaskChar> chars;
  for (std::size_t i = 0; i < mask.size(); ++i) {
    if (lead_.IsLead(mask[i]) && i + 1 < mask.size()) {
      chars.push_back({mask[i], mask[i + 1], true});
      ++i;
    } else {
      chars.push_back({mask[i], '\0', false});
    }
  }
  // Path normalisation drops trailing dots and spaces; kernel32 remembers a
  // dropped dot.
  const bool endedInDot = !chars.empty() && chars.back().ascii() == '.';
  while (!chars.empty() && (chars.back().ascii() == '.' || chars.back().ascii() == ' ')) {
    chars.pop_back();
  }
  if (chars.empty() || chars.size() > kMaxTokens) {
    // No mask left (the pattern names the directory itself), or one that no
    // pattern FindFirstFileA accepts can hold.
    matchesNothing_ = true;
    return;
  }
  if (chars.size() == 3 && chars[0].ascii() == '*' && chars[1].ascii() == '.' &&
      chars[2].ascii() == '*') {
    matchesEverything_ = true;
    return;
  }

  tokens_.reserve(chars.size());
  for (std::size_t i = 0; i < chars.size(); ++i) {
    const char c = chars[i].ascii();
    Token token;
    switch (c) {
      case '*':
        token.kind = Kind::kStar;
        break;
      case '?':
        token.kind = Kind::kDosQm;
        break;
      // The DOS wildcards themselves pass through to the file system as such.
      case '<':
        token.kind = Kind::kDosStar;
        break;
      case '>':
        token.kind = Kind::kDosQm;
        break;
      case '"':
        token.kind = Kind::kDosDot;
        break;
      default:
        token.first = chars[i].doubleByte ? chars[i].first : Upper(chars[i].first);
        token.second = chars[i].second;
        token.doubleByte = chars[i].doubleByte;
        break;
    }
    if (i > 0) {
      Token& previous = tokens_.back();
      const char before = chars[i - 1].ascii();
      if (c == '.' && before == '*') previous.kind = Kind::kDosStar;
      if ((c == '?' || c == '*') && before == '.') previous.kind = Kind::kDosDot;
    }
    tokens_.push_back(token);
  }
  if (endedInDot && chars.back().ascii() == '*') tokens_.back().kind = Kind::kDosStar;
  matchesEverything_ = tokens_.size() == 1 && tokens_[0].kind == Kind::kStar;
  Prepare();
}

void FileMask::Prepare() {
  for (unsigned byte = 0; byte < 256; ++byte) {
    hasLeadBytes_ = hasLeadBytes_ || lead_.IsLead(static_cast<std::uint8_t>(byte));
  }
  // "*.scr" is "DOS_STAR . s c r": the name ends in ".scr" (its last "." is
  // then that one, which DOS_STAR leaves alone). A plain "*" may be followed
  // by any literals.
  suffixOnly_ =
      tokens_.size() >= 2 && (tokens_[0].kind == Kind::kStar ||
                              (tokens_[0].kind == Kind::kDosStar && !tokens_[1].doubleByte &&
                               tokens_[1].kind == Kind::kLiteral && tokens_[1].first == '.'));
  for (std::size_t i = 1; i < tokens_.size(); ++i) {
    suffixOnly_ = suffixOnly_ && tokens_[i].kind == Kind::kLiteral;
  }
  small_ = tokens_.size() < 64;
  if (!small_) return;
  for (std::size_t i = 0; i < tokens_.size(); ++i) {
    const std::uint64_t bit = std::uint64_t{1} << i;
    const Token& token = tokens_[i];
    switch (token.kind) {
      case Kind::kStar:
        starBits_ |= bit;
        break;
      case Kind::kDosStar:
        dosStarBits_ |= bit;
        break;
      case Kind::kDosQm:
        dosQmBits_ |= bit;
        break;
      case Kind::kDosDot:
        dosDotBits_ |= bit;
        break;
      case Kind::kLiteral:
        if (token.doubleByte) {
          doubleByteLiteralBits_ |= bit;
        } else {
          const char c = token.first;
          literalBits_[static_cast<std::uint8_t>(c)] |= bit;
          if (c >= 'A' && c <= 'Z') literalBits_[static_cast<std::uint8_t>(c - 'A' + 'a')] |= bit;
        }
        break;
    }
  }
}

std::size_t FileMask::LastDot(std::string_view name) const {
  if (!hasLeadBytes_) {
    const std::size_t dot = name.rfind('.');
    return dot == std::string_view::npos ? name.size() : dot;
  }
  std::size_t lastDot = name.size();
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (lead_.IsLead(name[i]) && i + 1 < name.size()) {
      ++i;
    } else if (name[i] == '.') {
      lastDot = i;
    }
  }
  return lastDot;
}

bool FileMask::MatchesSuffix(std::string_view name) const {
  std::size_t length = 0;
  for (std::size_t i = 1; i < tokens_.size(); ++i) length += tokens_[i].doubleByte ? 2 : 1;
  if (name.size() < length) return false;
  std::size_t pos = name.size() - length;
  if (hasLeadBytes_) {
    // The suffix must start on a character of the name, not inside one.
    std::size_t i = 0;
    while (i < pos) i += (lead_.IsLead(name[i]) && i + 1 < name.size()) ? 2 : 1;
    if (i != pos) return false;
  }
  for (std::size_t t = 1; t < tokens_.size(); ++t) {
    const Token& token = tokens_[t];
    const bool doubleByte = hasLeadBytes_ && lead_.IsLead(name[pos]) && pos + 1 < name.size();
    if (doubleByte != token.doubleByte) return false;
    if (doubleByte) {
      if (name[pos] != token.first || name[pos + 1] != token.second) return false;
      pos += 2;
    } else {
      if (Upper(name[pos]) != token.first) return false;
      ++pos;
    }
  }
  return true;
}

bool FileMask::RunSmall(std::string_view name) const {
  const std::size_t lastDot = LastDot(name);
  const std::uint64_t accept = std::uint64_t{1} << tokens_.size();
  // Follows the moves that take no character (see Run).
  auto close = [](std::uint64_t states, std::uint64_t empty) {
    for (;;) {
      const std::uint64_t more = states | ((states & empty) << 1);
      if (more == states) return states;
      states = more;
    }
  };
  std::uint64_t states = 1;
  for (std::size_t pos = 0; pos < name.size();) {
    const bool doubleByte = hasLeadBytes_ && lead_.IsLead(name[pos]) && pos + 1 < name.size();
    const bool isDot = !doubleByte && name[pos] == '.';
    states = close(states, starBits_ | dosStarBits_ | (isDot ? dosQmBits_ : 0));
    std::uint64_t advance = 0;
    if (doubleByte) {
      advance = dosQmBits_;  // a double-byte character is never "."
      for (std::uint64_t bits = doubleByteLiteralBits_; bits != 0; bits &= bits - 1) {
        std::size_t i = 0;
        while (((bits >> i) & 1u) == 0) ++i;
        if (tokens_[i].first == name[pos] && tokens_[i].second == name[pos + 1]) {
          advance |= std::uint64_t{1} << i;
        }
      }
    } else {
      advance =
          literalBits_[static_cast<std::uint8_t>(name[pos])] | (isDot ? dosDotBits_ : dosQmBits_);
    }
    const std::uint64_t stay = starBits_ | (isDot && pos == lastDot ? 0 : dosStarBits_);
    states = (states & stay) | ((states & advance) << 1);
    if (states == 0) return false;
    pos += doubleByte ? 2 : 1;
  }
  states = close(states, starBits_ | dosStarBits_ | dosQmBits_ | dosDotBits_);
  return (states & accept) != 0;
}

bool FileMask::MatchesName(std::string_view name) const {
  if (name.empty() || matchesNothing_) return false;
  if (matchesEverything_) return true;
  if (suffixOnly_) return MatchesSuffix(name);
  return small_ ? RunSmall(name) : Run(name);
}

bool FileMask::Matches(const FindData& entry) const {
  return MatchesName(entry.name) || (!entry.shortName.empty() && MatchesName(entry.shortName));
}

bool FileMask::Run(std::string_view name) const {
  const std::size_t count = tokens_.size();
  const std::size_t lastDot = LastDot(name);  // DOS_STAR does not take it

  // Follows the moves that take no character, given what comes next: "*" and
  // DOS_STAR may match nothing; DOS_QM matches nothing before a "." or at the
  // end; DOS_DOT matches nothing at the end. Moves only go forward, so one
  // pass in order follows chains of them.
  auto close = [&](StateSet& states, bool atEnd, bool beforeDot) {
    for (std::size_t i = 0; i < count; ++i) {
      if (!states.Has(i)) continue;
      const Kind kind = tokens_[i].kind;
      if (kind == Kind::kStar || kind == Kind::kDosStar ||
          (kind == Kind::kDosQm && (atEnd || beforeDot)) || (kind == Kind::kDosDot && atEnd)) {
        states.Set(i + 1);
      }
    }
  };

  StateSet current;
  StateSet next;
  current.Set(0);
  for (std::size_t pos = 0; pos < name.size();) {
    const bool doubleByte = lead_.IsLead(name[pos]) && pos + 1 < name.size();
    const char first = name[pos];
    const char second = doubleByte ? name[pos + 1] : '\0';
    const bool isDot = !doubleByte && first == '.';
    const bool isLastDot = isDot && pos == lastDot;
    const char folded = doubleByte ? first : Upper(first);
    close(current, false, isDot);
    next.Clear();
    for (std::size_t i = 0; i < count; ++i) {
      if (!current.Has(i)) continue;
      const Token& token = tokens_[i];
      switch (token.kind) {
        case Kind::kStar:
          next.Set(i);
          break;
        case Kind::kDosStar:
          if (!isLastDot) next.Set(i);
          break;
        case Kind::kDosQm:
          if (!isDot) next.Set(i + 1);
          break;
        case Kind::kDosDot:
          if (isDot) next.Set(i + 1);
          break;
        case Kind::kLiteral:
          if (token.doubleByte == doubleByte && token.first == folded && token.second == second) {
            next.Set(i + 1);
          }
          break;
      }
    }
    if (next.Empty()) return false;
    current = next;
    pos += doubleByte ? 2 : 1;
  }
  close(current, true, false);
  return current.Has(count);
}

}  // namespace dormil
