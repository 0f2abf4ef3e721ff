/*
 * Builds, for each single-byte code page asked about, a table of which byte is the other case of
 * which, and turns a search request into matching rules that point at it. MatchRulesOf asks
 * CaseTableOf, which builds a table on first demand under a lock and keeps it in a static map. The
 * map owns the tables and drops none, so a pointer handed out stays good as other pages are added.
 */
#include <windows.h>

#include <map>
#include <memory>
#include <mutex>

#include "hosts/seekhost/code_page_case.h"

namespace seekhost {
namespace {

// The byte that `wide` is in the code page, when it is one byte there and
// no stand-in for it.
bool OneByte(UINT code_page, wchar_t wide, unsigned char* byte) {
  char narrow[4] = {};
  BOOL stood_in = FALSE;
  const int length =
      WideCharToMultiByte(code_page, WC_NO_BEST_FIT_CHARS, &wide, 1, narrow, sizeof narrow, nullptr, &stood_in);
  if (length != 1 || stood_in) return false;
  *byte = static_cast<unsigned char>(narrow[0]);
  return true;
}

std::unique_ptr<CaseTable> BuildTable(UINT code_page) {
  CPINFO info = {};
  // Multi-byte pages, UTF-8 among them, leave here with null. OneByte relies on that:
  // WideCharToMultiByte fails for UTF-8 when it is given a flag for the default character.
  if (!GetCPInfo(code_page, &info) || info.MaxCharSize != 1) return nullptr;
  auto table = std::make_unique<CaseTable>(AsciiCaseTable());
  for (int c = 0x80; c < 0x100; ++c) {
    const char byte = static_cast<char>(c);
    wchar_t wide = 0;
    if (MultiByteToWideChar(code_page, MB_ERR_INVALID_CHARS, &byte, 1, &wide, 1) != 1) continue;
    wchar_t lower = wide, upper = wide;
    CharLowerBuffW(&lower, 1);
    CharUpperBuffW(&upper, 1);
    unsigned char other = 0;
    // A letter whose other case the code page lacks keeps its own.
    if (lower != wide && OneByte(code_page, lower, &other)) table->lower[c] = other;
    if (upper != wide && OneByte(code_page, upper, &other)) table->upper[c] = other;
  }
  return table;
}

}  // namespace

const CaseTable* CaseTableOf(std::uint32_t code_page) {
  static std::mutex guard;
  static std::map<UINT, std::unique_ptr<CaseTable>> tables;
  const UINT resolved = code_page == 0 ? GetACP() : code_page;
  const std::lock_guard<std::mutex> lock(guard);
  auto found = tables.find(resolved);
  // A null result is stored as well, so a page without a table is tried only once.
  if (found == tables.end()) found = tables.emplace(resolved, BuildTable(resolved)).first;
  return found->second.get();
}

MatchRules MatchRulesOf(const SearchRequest& request) {
  MatchRules rules;
  rules.ignore_case = request.ignore_case;
  rules.whole_word = request.whole_word;
  rules.whole_line = request.whole_line;
  if (request.ignore_case) rules.case_table = CaseTableOf(request.code_page);
  rules.utf8 = (request.code_page == 0 ? GetACP() : request.code_page) == CP_UTF8;
  return rules;
}

}  // namespace seekhost
