#pragma once

#include <string>
#include <vector>

namespace velmaro::analyze {

// The identity vector of one face. Embeddings are special-category personal data:
// they live in memory only, and no text form, stream operator, JSON or error
// message shows their values. No value equality.
class FaceEmbedding {
public:
    explicit FaceEmbedding(std::vector<float> vector) : vector_(std::move(vector)) {}
    ~FaceEmbedding() { Clear(); }
    FaceEmbedding(const FaceEmbedding&) = delete;
    FaceEmbedding& operator=(const FaceEmbedding&) = delete;

    const std::vector<float>& Vector() const { return vector_; }

    // The dot product over the length of this vector: products in single precision,
    // summed in double. For normalised vectors the cosine similarity. A shorter
    // other vector is an ArgumentError (its text names the lengths only).
    double Cosine(const FaceEmbedding& other) const;

    // Overwrites the values with zeros and empties the vector.
    void Clear();

private:
    std::vector<float> vector_;
};

// Always "FaceEmbedding(gizli)".
std::string ToText(const FaceEmbedding& embedding);

}  // namespace velmaro::analyze
