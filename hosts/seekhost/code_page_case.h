// The letters of the libraries' code page, for searches and replacements that
// ignore case: every letter of a single-byte code page has its other case,
// as Windows knows it.
#pragma once

#include <cstdint>

#include "hosts/seekhost/core/line_matcher.h"
#include "hosts/seekhost/search_engine.h"

namespace seekhost {

// The table of a single-byte code page (0 for the ANSI one), built once;
// null for a double-byte or UTF-8 one, where only ASCII letters are folded.
const CaseTable* CaseTableOf(std::uint32_t code_page);

// The matching rules a request asks for, with its code page's letters.
MatchRules MatchRulesOf(const SearchRequest& request);

}  // namespace seekhost
