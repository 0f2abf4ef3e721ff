/*
 * Reads class declarations out of source text, trying one line at a time and handing back the
 * class name and ancestor name from the first that fits.
 */
#include "srclang/class_declaration.h"

#include "srclang/keywords.h"
#include "srclang/lines.h"
#include "srclang/words.h"

namespace srclang {

std::optional<ClassDeclarationWords> ReadClassDeclaration(std::string_view line, CaseRule rule) {
  if (!StartsAtFirstColumn(line)) return std::nullopt;
  static constexpr std::string_view kDeclaration[] = {keyword::kGlobal, keyword::kType, kAnyWord, keyword::kFrom,
                                                      kAnyWord};
  // In "global type w_main from window" words 2 and 4 are w_main and window.
  const LeadingWords words(line, 5);
  if (!words.BeginWith(kDeclaration, rule)) return std::nullopt;
  return ClassDeclarationWords{words[2], words[4]};
}

std::optional<ClassDeclarationWords> FindClassDeclaration(std::string_view source, std::string_view class_name,
                                                          CaseRule rule) {
  Lines<LineEnds::kLineFeed> lines(source);
  for (Line line; lines.Next(line);) {
    const auto declaration = ReadClassDeclaration(line.text, rule);
    // Under kExact, W_Main does not match w_main, and the search goes on.
    if (declaration && (class_name.empty() || SameWord(declaration->class_name, class_name, rule))) {
      return declaration;
    }
  }
  return std::nullopt;
}

}  // namespace srclang
