// The results' table of hits: every hit comes back as it went in, however
// the hits were batched, and whatever texts neighbouring hits share.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hosts/libseek-gui/core/hit_table.h"

namespace libseek_gui {
namespace {

using seekhost::SearchHit;

SearchHit MakeHit(const std::string& library, const std::string& entry, std::int16_t type, const std::string& label,
                  std::int32_t line_number, const std::string& line,
                  std::vector<std::pair<std::int32_t, std::int32_t>> spans) {
  SearchHit hit;
  hit.library = library;
  hit.entry = entry;
  hit.entry_type = type;
  hit.label = label;
  hit.line_number = line_number;
  hit.line = line;
  hit.spans = std::move(spans);
  return hit;
}

// Runs of one entry and one label, an entry of the same name in another
// library, a library that comes back, empty texts, a hit of no span.
const std::vector<SearchHit>& Hits() {
  static const std::vector<SearchHit> hits = {
      MakeHit("C:\\libs\\orders.qxl", "w_orders", 3, "event open", 12, "ll_total = 0", {{3, 5}}),
      MakeHit("C:\\libs\\orders.qxl", "w_orders", 3, "event open", 14, "ll_total += 1 // total", {{3, 5}, {17, 5}}),
      MakeHit("C:\\libs\\orders.qxl", "w_orders", 3, "function of_total", 40, "return ll_total", {{9, 5}}),
      MakeHit("C:\\libs\\orders.qxl", "u_total", 6, "", 2, "", {}),
      MakeHit("C:\\libs\\other\\orders.qxl", "u_total", 6, "", 2, "long il_total", {{8, 5}}),
      MakeHit("C:\\libs\\base.qxl", "n_base", 6, "type variables", 7, "string is_total\tname", {{10, 5}}),
      MakeHit("C:\\libs\\orders.qxl", "w_orders", 3, "event open", 12, "ll_total = 0", {{3, 5}}),
  };
  return hits;
}

void ExpectHits(const HitTable& table, const std::vector<SearchHit>& hits) {
  ASSERT_EQ(hits.size(), table.size());
  for (std::size_t i = 0; i < hits.size(); ++i) {
    const SearchHit kept = table.Hit(i);
    EXPECT_EQ(hits[i].library, kept.library) << i;
    EXPECT_EQ(hits[i].entry, kept.entry) << i;
    EXPECT_EQ(hits[i].entry_type, kept.entry_type) << i;
    EXPECT_EQ(hits[i].label, kept.label) << i;
    EXPECT_EQ(hits[i].line_number, kept.line_number) << i;
    EXPECT_EQ(hits[i].line, kept.line) << i;
    EXPECT_EQ(hits[i].spans, kept.spans) << i;
    EXPECT_EQ(hits[i].line, table.Line(i)) << i;
    EXPECT_EQ(hits[i].library, table.Library(i)) << i;
  }
}

TEST(GuiHitTable, GivesBackEveryHitAsAddedOneByOneOrInBatches) {
  const std::vector<SearchHit>& hits = Hits();
  // Batches cut at every place: before, inside and after each run.
  for (std::size_t cut = 0; cut <= hits.size(); ++cut) {
    for (std::size_t second_cut = cut; second_cut <= hits.size(); ++second_cut) {
      HitTable table, first, second, third;
      for (std::size_t i = 0; i < hits.size(); ++i) (i < cut ? first : i < second_cut ? second : third).Append(hits[i]);
      table.Append(std::move(first));
      table.Append(std::move(second));
      table.Append(std::move(third));
      SCOPED_TRACE("batches cut before " + std::to_string(cut) + " and " + std::to_string(second_cut));
      ExpectHits(table, hits);
    }
  }
}

TEST(GuiHitTable, ClearedItTakesANewSearchsHits) {
  HitTable table;
  for (const SearchHit& hit : Hits()) table.Append(hit);
  table.Clear();
  EXPECT_TRUE(table.empty());
  const std::vector<SearchHit> next(Hits().begin() + 3, Hits().end());
  for (const SearchHit& hit : next) table.Append(hit);
  ExpectHits(table, next);
}

}  // namespace
}  // namespace libseek_gui
