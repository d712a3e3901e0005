#pragma once

#include <optional>
#include <vector>

#include "core/print/PrintRecords.h"

namespace velmaro::print {

// Packs the prints of one package onto one sheet. Every group becomes one block of
// equal cells with one column count and one orientation; the blocks are stacked in
// group order, each centred horizontally, the stack centred vertically. Every
// combination of per-group choices is tried and the one with the fewest squeezed
// gaps, then the fewest turned groups, then the lowest stack wins; among equals the
// first enumerated. Stateless and thread-safe.
class LayoutEngine {
public:
    // Throws ArgumentError without groups and InvalidOperationError ("Sığmıyor: ...")
    // when the prints do not fit.
    static SheetLayout Compute(const Paper& paper, const std::vector<Group>& groups,
                               const std::optional<LayoutOptions>& options = std::nullopt);

    // One placement choice for one group.
    struct Option {
        bool Rot = false;
        double Gx = 0;
        int32_t Cols = 0;
        int32_t Rows = 0;
        double Cw = 0;
        double Ch = 0;
        double Bw = 0;

        bool operator==(const Option&) const = default;
    };

    // The choices of one group in enumeration order: orientations (unturned first),
    // then column counts from one up.
    static std::vector<Option> Options(const Group& group, double usableWidth, const LayoutOptions& options);
};

}  // namespace velmaro::print
