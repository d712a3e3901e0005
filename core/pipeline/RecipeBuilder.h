#pragma once

#include "core/analyze/FaceAnalysis.h"
#include "core/contracts/Recipe.h"
#include "core/import/ImportResult.h"

namespace velmaro::pipeline {

// The source and analysis parts of a new recipe, with the rounding the document
// keeps; the import result is the one whose image the analysis turned upright.
class RecipeBuilder {
public:
    static Recipe NewRecipe(const imports::ImportResult& source, const analyze::FaceAnalysis& analysis);
    // The label recorded for the decoder of a source format.
    static std::string DecoderLabel(imports::SourceFormat format);
};

}  // namespace velmaro::pipeline
