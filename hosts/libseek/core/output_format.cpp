/*
 * Builds the text of one printed record from a match, an entry listing or a message. The functions
 * share no state; the plain-text ones flatten free text with OnOneLine, while the JSON ones hand
 * each value to JsonObject as it is.
 */
#include "hosts/libseek/core/output_format.h"

#include "hosts/seekhost/core/entry_types.h"
#include "hosts/seekhost/core/text.h"

namespace libseek {

using seekhost::EntryTypeName;
using textkit::OnOneLine;

std::string MatchAsJson(const Match& match) {
  JsonObject object;
  object.Text("library", match.library)
      .Text("entry", match.entry)
      .Number("type", match.type)
      .Number("line_number", match.line_number)
      .Text("label", match.label);
  // Depth 0 still writes both keys; only a negative depth leaves them out.
  if (match.family_depth >= 0) object.Text("class", match.class_name).Number("depth", match.family_depth);
  return object.Text("line", match.line).str();
}

// A line break left in the comments would split the tab-separated record, so they are flattened
// here, while EntryAsJson passes them on unflattened.
std::string EntryAsText(const EntryListing& listing) {
  return listing.library + "\t" + listing.entry + "\t" + std::to_string(listing.type) + "\t" +
         std::string(EntryTypeName(listing.type)) + "\t" + std::to_string(listing.size) + "\t" +
         OnOneLine(listing.comments, " ");
}

std::string EntryAsJson(const EntryListing& listing) {
  return JsonObject()
      .Text("library", listing.library)
      .Text("entry", listing.entry)
      .Number("type", listing.type)
      .Text("type_name", EntryTypeName(listing.type))
      .Number("size", listing.size)
      .Text("comments", listing.comments)
      .str();
}

std::string BoxReport(std::string_view caption, std::string_view text) {
  return "libseek: [" + std::string(caption) + "] " + OnOneLine(text, " / ");
}

std::string CompileMessageReport(std::string_view library, std::string_view entry, std::string_view message) {
  return std::string(library) + ":" + std::string(entry) + ": " + OnOneLine(message, " / ");
}

}  // namespace libseek
