/*
 * Compares two identity vectors, wipes one from memory and gives a text form without its values.
 */
#include "core/analyze/FaceEmbedding.h"

#include <algorithm>

#include "base/Errors.h"

namespace velmaro::analyze {

double FaceEmbedding::Cosine(const FaceEmbedding& other) const {
    // Checked before the loop, which indexes both vectors by this one's length. Extra values in a
    // longer other vector are ignored.
    if (other.vector_.size() < vector_.size()) {
        throw ArgumentError("embedding lengths differ: " + std::to_string(vector_.size()) + " and " +
                            std::to_string(other.vector_.size()));
    }
    double sum = 0;
    for (size_t i = 0; i < vector_.size(); ++i) {
        const float product = vector_[i] * other.vector_[i];
        sum += product;
    }
    return sum;
}

void FaceEmbedding::Clear() {
    // Through a volatile pointer, so the zeroing is not dropped as a dead store.
    volatile float* values = vector_.data();
    for (size_t i = 0; i < vector_.size(); ++i)
        values[i] = 0.0f;
    // Must follow the zeroing: once the vector is empty, the loop above would have nothing to
    // overwrite.
    vector_.clear();
    vector_.shrink_to_fit();
}

std::string ToText(const FaceEmbedding&) {
    return "FaceEmbedding(gizli)";
}

}  // namespace velmaro::analyze
