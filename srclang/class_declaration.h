// "global type X from Y": the line that declares class X, inheriting from Y.
#pragma once

#include <optional>
#include <string_view>

#include "srclang/case_rule.h"

namespace srclang {

struct ClassDeclarationWords {
  std::string_view class_name;     // X
  std::string_view ancestor_name;  // Y
};

// The declaration that `line` is, read word by word with its keywords at the
// first column and compared under `rule`; anything after Y is not read.
std::optional<ClassDeclarationWords> ReadClassDeclaration(std::string_view line, CaseRule rule);

// The first declaration among the lines of `source` (each ended by a line
// feed), of class `class_name` (compared under `rule`) unless that is empty.
std::optional<ClassDeclarationWords> FindClassDeclaration(std::string_view source, std::string_view class_name,
                                                          CaseRule rule);

}  // namespace srclang
