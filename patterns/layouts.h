// From patterns of part types to layouts of part kinds. Internal to the
// pattern module.
#pragma once

#include <cstdint>
#include <vector>

#include "engine.h"
#include "model.h"

namespace cqcut::patterns::detail {

// The plan of these patterns, pattern j on copies[j] stocks, as layouts: the
// parts of a type go to the part kinds of its length in kind order, pattern
// by pattern and stock by stock, as BuildPlan hands out part items; parts
// beyond the demand are dropped and stocks left empty are not used. The
// stocks of one pattern that get the same kinds form one layout, so there
// are at most a few layouts per pattern and per kind boundary. Not merged.
std::vector<LayoutUse> Distribute(const Model& model, const std::vector<Pattern>& patterns,
                                  const std::vector<int>& copies);

// Identical layouts (same stock kind and parts) as one with the summed count,
// in stock kind order, then as found.
void MergeLayouts(std::vector<LayoutUse>& layouts);

// The layouts as patterns of types and copies (the inverse of Distribute for
// layouts of the model's kinds).
void LayoutPatterns(const Model& model, const std::vector<LayoutUse>& layouts, std::vector<Pattern>& patterns,
                    std::vector<int>& copies);

}  // namespace cqcut::patterns::detail
