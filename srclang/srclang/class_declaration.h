// "global type X from Y": the line that declares class X, inheriting from Y.
#pragma once

#include <optional>
#include <string_view>

#include "srclang/case_rule.h"
#include "srclang/lines.h"

namespace srclang {

struct ClassDeclarationWords {
  std::string_view class_name;     // X
  std::string_view ancestor_name;  // Y
};

// The declaration that `line` is, read word by word with its keywords at the
// first column and compared under `rule`; anything after Y is not read.
std::optional<ClassDeclarationWords> ReadClassDeclaration(std::string_view line, CaseRule rule);

// The first declaration among the lines of `source`, of class `class_name`
// (compared under `rule`) unless that is empty.
std::optional<ClassDeclarationWords> FindClassDeclaration(std::string_view source, std::string_view class_name,
                                                          LineEnds ends, CaseRule rule);

}  // namespace srclang
