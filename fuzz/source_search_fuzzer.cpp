// The search of one entry on any bytes: exactly the lines, labels and
// matches that the line scan of the whole source gives, however the search
// cuts its own scan short.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_input.h"
#include "hosts/seekhost/core/source_search.h"
#include "testing/fixtures/search_reference.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::FuzzInput input(data, size);
  const std::uint8_t flags = input.Byte();
  seekhost::SearchRequest request;
  request.ignore_case = (flags & 1) != 0;
  request.whole_word = (flags & 2) != 0;
  request.skip_comments = (flags & 4) != 0;
  request.regex = (flags & 8) != 0;
  request.max_hits_per_entry = (flags >> 4) & 3;
  const std::int16_t type = (flags & 64) != 0 ? 1 : 2;
  const std::string pattern = input.Text(input.Byte() % 8 + 1);
  if (pattern.empty()) return 0;
  request.patterns = {pattern};
  if ((flags & 128) != 0) request.patterns.push_back("end");
  // The source keeps its NUL bytes: they are ordinary bytes to the search.
  const std::size_t used = size - input.Rest().size();
  const std::string source(reinterpret_cast<const char*>(data) + (used < size ? used : size), size - used);

  std::vector<fixtures::ReferenceLine> expected;
  try {
    expected = fixtures::ReferenceSearch(request, type, source);
  } catch (const seekhost::RegexError&) {
    return 0;
  }
  seekhost::SourceSearch search(request, fixtures::RulesOf(request));
  seekhost::Findings findings;
  search.Search("lib", "entry", type, source, &findings);
  fuzz::Check(findings.lines.size() == expected.size(), "as many lines as the whole scan");
  for (std::size_t i = 0; i < expected.size(); ++i) {
    seekhost::SearchHit hit;
    seekhost::FillHit("lib", "entry", type, source, findings, findings.lines[i], &hit);
    fuzz::Check(expected[i] == fixtures::ReferenceLine{hit.line_number, hit.label, hit.line, hit.spans},
                "the line, label and matches of the whole scan");
  }
  return 0;
}
