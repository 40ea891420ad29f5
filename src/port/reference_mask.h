// A plain reference for Windows' file-mask matching: what FindFirstFileA lists
// for a mask, decided for one name the slow, obvious way (the mask rewritten
// into DOS wildcards as kernel32 does, then matched by plain recursion with
// FsRtlIsNameInExpression's rules). The in-memory port's file search uses it;
// it is the yardstick the fast in-process matcher is compared with.
#pragma once

#include <string_view>
#include <vector>

#include "lead_bytes.h"

namespace dormil {

// Whether a search with this mask lists an entry of this name (one name: the
// caller tries the long name and the short name). ASCII letters compare
// case-insensitively; a double-byte character of the code page is one
// character, compared byte for byte.
bool ReferenceMaskMatches(std::string_view mask, std::string_view name, const LeadByteTable& lead);

// The same, with the mask rewritten once for the many names of a directory.
class ReferenceMask {
 public:
  ReferenceMask(std::string_view mask, const LeadByteTable& lead);
  bool Matches(std::string_view name) const;

 private:
  const LeadByteTable& lead_;
  std::vector<int> tokens_;  // the rewritten mask: characters and DOS wildcards
};

}  // namespace dormil
