#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <cairo.h>

namespace velmaro::print {

// cairo objects released on every path, also when a drawer throws.
struct CairoSurfaceRelease {
    void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
struct CairoContextRelease {
    void operator()(cairo_t* context) const { cairo_destroy(context); }
};

using CairoSurface = std::unique_ptr<cairo_surface_t, CairoSurfaceRelease>;
using CairoContext = std::unique_ptr<cairo_t, CairoContextRelease>;
// A prepared cell image shared by every cell of its size.
using SharedSurface = std::shared_ptr<cairo_surface_t>;

inline SharedSurface Share(CairoSurface surface) {
    return SharedSurface(surface.release(), CairoSurfaceRelease{});
}

// Hands the image's JPEG encoding to the surface, which frees it with itself; PDF
// pages then embed those bytes instead of encoding the pixels again.
void AttachJpeg(cairo_surface_t* surface, std::vector<uint8_t> jpeg);

}  // namespace velmaro::print
