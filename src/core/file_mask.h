// The file mask of a search pattern ("*.scr"), decided in-process exactly as
// FindFirstFileA decides which entries of a directory it lists: the mask is
// first rewritten into DOS wildcards as kernel32 does, then matched as the file
// system does (FsRtlIsNameInExpression), against the long name and, when the
// entry has one, its 8.3 short name.
//
// Rewriting (kernel32's FindFirstFileExW):
//   - trailing "." and " " are removed, as path normalisation removes them;
//     when the mask ended in "." and now ends in "*", that "*" becomes DOS_STAR;
//   - "*.*" becomes "*";
//   - every "?" becomes DOS_QM; a "." followed by "?" or "*" becomes DOS_DOT;
//     a "*" followed by "." becomes DOS_STAR.
// Matching:
//   *         any run of characters, also none;
//   DOS_STAR  any run of characters that does not take the name's last ".";
//   DOS_QM    one character other than "."; none before a "." or at the end;
//   DOS_DOT   a ".", or nothing at the end of the name;
//   else      that character; ASCII letters case-insensitively.
// Characters are those of the ANSI code page: a double-byte character is one
// character and is compared byte for byte, never case-folded.
//
// A FileMask is immutable after construction; MatchesName allocates nothing and
// may be called from several threads at once.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "lead_bytes.h"
#include "port_types.h"

namespace dormil {

class FileMask {
 public:
  FileMask(std::string_view mask, const LeadByteTable& lead);

  // Whether the search lists an entry of this name (one name, long or short).
  bool MatchesName(std::string_view name) const;
  // Whether the search lists this entry: its long name matches, or its short
  // name does when it has one.
  bool Matches(const FindData& entry) const;

 private:
  enum class Kind : std::uint8_t { kLiteral, kStar, kDosStar, kDosQm, kDosDot };
  struct Token {
    Kind kind = Kind::kLiteral;
    // A literal character: one byte (second == 0 and !doubleByte) or the two
    // bytes of a double-byte character. Single bytes are stored upper case.
    char first = 0;
    char second = 0;
    bool doubleByte = false;
  };
  // The most tokens a matchable mask can hold: a mask in a pattern longer than
  // kMaxFindPatternLength is never searched, so it matches nothing.
  static constexpr std::size_t kMaxTokens = kMaxFindPatternLength;

  void Prepare();
  // Where the name's last "." starts (name.size() when it has none).
  std::size_t LastDot(std::string_view name) const;
  // "*" or DOS_STAR followed by literals only ("*.scr"): the name ends in them.
  bool MatchesSuffix(std::string_view name) const;
  // The automaton, its states as the bits of one word (masks of < 64 tokens).
  bool RunSmall(std::string_view name) const;
  // The automaton for longer masks.
  bool Run(std::string_view name) const;

  LeadByteTable lead_;
  bool hasLeadBytes_ = false;
  std::vector<Token> tokens_;
  bool matchesEverything_ = false;
  bool matchesNothing_ = false;
  bool suffixOnly_ = false;
  // For RunSmall: bit i stands for token i.
  bool small_ = false;
  std::uint64_t starBits_ = 0;
  std::uint64_t dosStarBits_ = 0;
  std::uint64_t dosQmBits_ = 0;
  std::uint64_t dosDotBits_ = 0;
  std::uint64_t doubleByteLiteralBits_ = 0;
  std::array<std::uint64_t, 256> literalBits_{};  // by byte of the name: literals it matches
};

}  // namespace dormil
