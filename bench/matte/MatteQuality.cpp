// Matte quality the way matting papers measure it, for the matte of the recipe's
// first revision ("plain": segmentation and guided edge) against the photo-driven
// one (band alpha unmixed from the photo's colours and then solved by closed-form
// matting, backdrop-coloured things beside the person removed, wide patches of
// half alpha settled, only the person joined to the face kept).
//
//   bench_matte_quality [--out FOLDER] [--before EARLIER_OUT] [--photos-only]
//   bench_matte_quality --sheet BEFORE AFTER SHEET.png   (two --out folders side by side)
//
// 1. Real photos (../shared/photos and Debian's portraits) go through the whole
//    pipeline for "tr-passport" (written to FOLDER when given). For each master,
//    composited over tr-passport's white backdrop: the share of background pixels
//    (farther than 1.5 % of the width from the person joined to the face) more
//    than ΔE 10 from white.
// 2. Composites: for each photo shot on a plain backdrop, a known alpha made from
//    the photo alone (unmixed against the backdrop's colour, see BackdropTruth;
//    neither matte takes part) and the person's colour without the backdrop are
//    laid over real backgrounds without people (Debian's sample images, a flag, a
//    curtain, a grey backdrop with a shadow) and matted again by both mattes. SAD,
//    MSE, gradient and connectivity errors of the alpha over the uncertain band
//    (mixed pixels of the known alpha, widened by the band radius, where the
//    known alpha is trusted), and the share of trusted background pixels of the
//    white composite off by ΔE 10. Photos on busy backgrounds are left out.
//    With --out, the known alphas (truth-*.png; trusted-*.png with untrusted
//    pixels grey), the photos and both mattes of the flag composite are written.
// 3. Processor time of one matting of a 24-megapixel portrait's master at 4 threads.
//
// Ends with lines "ratio <measure> <photo-driven / plain>".

#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "bench/matte/BackdropTruth.h"
#include "core/imaging/Par.h"
#include "core/import/Importer.h"
#include "core/master/MasterPng.h"
#include "core/matte/Matting.h"
#include "core/matte/PhotoMatte.h"
#include "core/pipeline/Processor.h"
#include "support/MasterPortrait.h"
#include "tests/support/TempDir.h"

namespace {

using namespace velmaro;
namespace fs = std::filesystem;
using imaging::Plane;
using imaging::Rgb;

// Photos whose backdrop a smooth colour surface fits no worse than this (RGB
// distance, 0-1), and its local colour no worse than the second, give a known
// alpha by unmixing against it.
constexpr double MaxBackdropSurfaceRms = 0.05;
constexpr double MaxBackdropLocalRms = 0.03;

fs::path ModelFolder() {
    if (const char* given = std::getenv("VELMARO_MODELS"); given && *given) return given;
    const char* home = std::getenv("HOME");
    return fs::path(home ? home : "/root") / "lab-data" / "velmaro" / "models";
}

std::vector<fs::path> Photos() {
    std::vector<fs::path> photos;
    const fs::path shared = velmaro::testing::SharedPhotos();
    if (fs::exists(shared)) {
        for (const auto& entry : fs::directory_iterator(shared)) {
            if (entry.path().extension() == ".jpg") photos.push_back(entry.path());
        }
    }
    std::sort(photos.begin(), photos.end());
    for (const char* debian : {"/usr/share/matplotlib/mpl-data/sample_data/grace_hopper.jpg",
                               "/usr/lib/python3/dist-packages/skimage/data/astronaut.png"}) {
        if (fs::exists(debian)) photos.emplace_back(debian);
    }
    return photos;
}

// CIE L*a*b* of an sRGB colour (D65).
std::array<double, 3> Lab(double r, double g, double b) {
    auto linear = [](double v) {
        v = std::clamp(v, 0.0, 1.0);
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    const double lr = linear(r), lg = linear(g), lb = linear(b);
    const double x = (0.4124 * lr + 0.3576 * lg + 0.1805 * lb) / 0.95047;
    const double y = 0.2126 * lr + 0.7152 * lg + 0.0722 * lb;
    const double z = (0.0193 * lr + 0.1192 * lg + 0.9505 * lb) / 1.08883;
    auto f = [](double t) { return t > 0.008856 ? std::cbrt(t) : 7.787 * t + 16.0 / 116.0; };
    return {116 * f(y) - 16, 500 * (f(x) - f(y)), 200 * (f(y) - f(z))};
}

// Share of background pixels whose colour, the foreground laid over white by the
// alpha, is more than ΔE 10 from white. background marks the pixels counted.
// offMap, when given, is 1 at each counted pixel that is off and 0.5 at the others.
double OffColourShare(const Rgb& fg, const Plane& alpha, const std::vector<uint8_t>& background,
                      Plane* offMap = nullptr) {
    const auto white = Lab(1, 1, 1);
    size_t counted = 0, off = 0;
    if (offMap) offMap->assign(alpha.size(), 0.0f);
    for (size_t i = 0; i < alpha.size(); ++i) {
        if (!background[i]) continue;
        ++counted;
        const double a = std::clamp(alpha[i], 0.0f, 1.0f);
        const auto lab = Lab(a * fg.R[i] + 1 - a, a * fg.G[i] + 1 - a, a * fg.B[i] + 1 - a);
        const double de = std::hypot(lab[0] - white[0], lab[1] - white[1], lab[2] - white[2]);
        if (de > 10) ++off;
        if (offMap) (*offMap)[i] = de > 10 ? 1.0f : 0.5f;
    }
    return counted ? static_cast<double>(off) / static_cast<double>(counted) : 0;
}

// Pixels farther than margin from the opaque person joined to the face.
std::vector<uint8_t> FarFromPerson(const Plane& alpha, int32_t w, int32_t h, const imaging::Landmarks& mesh,
                                   int32_t margin) {
    Plane core(alpha.size());
    for (size_t i = 0; i < alpha.size(); ++i)
        core[i] = alpha[i] >= 0.5f ? 1.0f : 0.0f;
    matte::PhotoMatte::KeepPerson(core, w, h, matte::HeadShoulders(mesh));
    imaging::BoolMask mask(alpha.size());
    for (size_t i = 0; i < alpha.size(); ++i)
        mask[i] = core[i] > 0.5f ? 1 : 0;
    const imaging::BoolMask near = imaging::Img::Dilate(mask, w, h, margin);
    std::vector<uint8_t> far(alpha.size());
    for (size_t i = 0; i < alpha.size(); ++i)
        far[i] = near[i] ? 0 : 1;
    return far;
}

double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

// The photo as imported, before any matting, with the face mesh of its master
// brought back onto it: the masters' own colours are matted already.
struct PhotoPart {
    Rgb Image{0, 0};
    imaging::Landmarks Mesh;
};

PhotoPart SourceOf(const edit::EditBase& base, const fs::path& photo) {
    const imaging::SourceImage source = imports::Importer::Load(photo).Image;
    const auto c = base.Geometry.MasterFromSourceArray();
    const imaging::Affine toMaster{c[0], c[1], c[2], c[3], c[4], c[5]};
    return {source.Downscale(std::max(source.Width(), source.Height())), base.Landmarks.Transform(toMaster.Inverse())};
}

// A plane as an opaque grey picture, to look at.
void SaveGrey(const Plane& p, int32_t w, int32_t h, const fs::path& png) {
    Rgb grey(w, h);
    grey.R = grey.G = grey.B = p;
    master::MasterPng::Save(imaging::MasterImage(std::move(grey), Plane(p.size(), 1.0f)), png);
}

// --- backgrounds ---------------------------------------------------------------

Rgb Fill(int32_t w, int32_t h, const std::function<std::array<float, 3>(float, float)>& colour) {
    Rgb out(w, h);
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            const auto c =
                colour(static_cast<float>(x) / static_cast<float>(w), static_cast<float>(y) / static_cast<float>(h));
            const size_t i = static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x);
            out.R[i] = c[0];
            out.G[i] = c[1];
            out.B[i] = c[2];
        }
    }
    return out;
}

struct Background {
    std::string Name;
    std::function<Rgb(int32_t, int32_t)> Make;
};

std::vector<Background> Backgrounds() {
    std::vector<Background> all;
    const fs::path skimage = "/usr/lib/python3/dist-packages/skimage/data";
    for (const char* name : {"coffee.png", "brick.png", "grass.png", "chelsea.png", "rocket.jpg"}) {
        const fs::path path = skimage / name;
        if (!fs::exists(path)) continue;
        all.push_back({name, [path](int32_t w, int32_t h) {
                           const imaging::SourceImage source = imports::Importer::Load(path).Image;
                           const Rgb image = source.Downscale(std::max(source.Width(), source.Height()));
                           return imaging::Img::ResizeRgb(image, w, h);
                       }});
    }
    all.push_back({"flag", [](int32_t w, int32_t h) {
                       // Red and white stripes, waving, with a gold fringe on the left.
                       return Fill(w, h, [](float x, float y) -> std::array<float, 3> {
                           if (x < 0.05f) return {0.85f, 0.7f, 0.2f};
                           const float wave = y + 0.03f * std::sin(x * 12.0f);
                           const bool red = static_cast<int32_t>(wave * 9.0f) % 2 == 0;
                           const float shade = 0.8f + 0.2f * std::sin(x * 12.0f);
                           return red ? std::array<float, 3>{0.8f * shade, 0.1f * shade, 0.12f * shade}
                                      : std::array<float, 3>{0.95f * shade, 0.95f * shade, 0.93f * shade};
                       });
                   }});
    all.push_back({"curtain", [](int32_t w, int32_t h) {
                       return Fill(w, h, [](float x, float) -> std::array<float, 3> {
                           const float fold = 0.6f + 0.4f * std::pow(std::abs(std::sin(x * 20.0f)), 0.5f);
                           return {0.55f * fold, 0.35f * fold, 0.6f * fold};
                       });
                   }});
    all.push_back({"backdrop-shadow", [](int32_t w, int32_t h) {
                       return Fill(w, h, [](float x, float y) -> std::array<float, 3> {
                           const float shadow = 1.0f - 0.35f * std::exp(-std::pow((x - 0.7f) / 0.12f, 2.0f)) *
                                                           std::clamp(y * 1.5f, 0.0f, 1.0f);
                           const float v = 0.72f * shadow;
                           return {v, v, v * 1.02f};
                       });
                   }});
    return all;
}

// --- alpha errors ----------------------------------------------------------------

struct Errors {
    double Sad = 0, Mse = 0, Gradient = 0, Connectivity = 0, OffColour = 0;
    double Above = 0;  // the part of SAD where the alpha is above the truth (halo)
    size_t Cases = 0;

    void Add(const Errors& e) {
        Sad += e.Sad;
        Above += e.Above;
        Mse += e.Mse;
        Gradient += e.Gradient;
        Connectivity += e.Connectivity;
        OffColour += e.OffColour;
        ++Cases;
    }
};

Plane Smooth(const Plane& p, int32_t w, int32_t h) {
    return imaging::Img::Box(imaging::Img::Box(p, w, h, 1), w, h, 1);
}

// Connectivity levels: for each pixel the highest threshold (steps of 0.1) at which
// it still belongs to the largest region present in both alphas.
Plane ConnectedLevel(const Plane& a, const Plane& truth, int32_t w, int32_t h) {
    Plane level(a.size(), 0.0f);
    std::vector<int32_t> label(a.size());
    for (int32_t step = 1; step <= 10; ++step) {
        const float t = static_cast<float>(step) * 0.1f;
        std::fill(label.begin(), label.end(), 0);
        int32_t best = 0, bestSize = 0, next = 0;
        std::vector<size_t> stack;
        for (size_t s = 0; s < a.size(); ++s) {
            if (label[s] || !(a[s] >= t && truth[s] >= t)) continue;
            ++next;
            int32_t size = 0;
            label[s] = next;
            stack.push_back(s);
            while (!stack.empty()) {
                const size_t i = stack.back();
                stack.pop_back();
                ++size;
                const int32_t x = static_cast<int32_t>(i % static_cast<size_t>(w)),
                              y = static_cast<int32_t>(i / static_cast<size_t>(w));
                const int32_t nx[4] = {x - 1, x + 1, x, x};
                const int32_t ny[4] = {y, y, y - 1, y + 1};
                for (int k = 0; k < 4; ++k) {
                    if (nx[k] < 0 || ny[k] < 0 || nx[k] >= w || ny[k] >= h) continue;
                    const size_t n = static_cast<size_t>(ny[k]) * static_cast<size_t>(w) + static_cast<size_t>(nx[k]);
                    if (label[n] || !(a[n] >= t && truth[n] >= t)) continue;
                    label[n] = next;
                    stack.push_back(n);
                }
            }
            if (size > bestSize) {
                bestSize = size;
                best = next;
            }
        }
        for (size_t i = 0; i < a.size(); ++i) {
            if (best && label[i] == best) level[i] = t;
        }
    }
    return level;
}

// Errors over the uncertain band (mixed pixels of truth widened by band) where
// the truth is trusted.
Errors Measure(const Plane& alpha, const bench::BackdropTruth& known, const Rgb& fg, int32_t w, int32_t h,
               int32_t band) {
    const Plane& truth = known.Alpha;
    imaging::BoolMask mixed(truth.size());
    for (size_t i = 0; i < truth.size(); ++i)
        mixed[i] = truth[i] > 0.02f && truth[i] < 0.98f ? 1 : 0;
    imaging::BoolMask unknown = imaging::Img::Dilate(mixed, w, h, band);
    for (size_t i = 0; i < truth.size(); ++i)
        unknown[i] = unknown[i] && known.Trusted[i] ? 1 : 0;
    Errors e;
    size_t n = 0;
    const Plane sa = Smooth(alpha, w, h), st = Smooth(truth, w, h);
    const Plane la = ConnectedLevel(alpha, truth, w, h);
    const Plane lt = ConnectedLevel(truth, alpha, w, h);
    auto phi = [](float a, float l) {
        const float d = a - l;
        return 1.0f - (d >= 0.15f ? d : 0.0f);
    };
    std::vector<uint8_t> background(truth.size());
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            const size_t i = static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x);
            background[i] = truth[i] <= 0.0f && known.Trusted[i] ? 1 : 0;
            if (!unknown[i]) continue;
            ++n;
            const double d = alpha[i] - truth[i];
            e.Sad += std::abs(d);
            e.Above += std::max(0.0, d);
            e.Mse += d * d;
            if (x > 0 && y > 0 && x < w - 1 && y < h - 1) {
                const double gxa = (sa[i + 1] - sa[i - 1]) * 0.5, gya = (sa[i + w] - sa[i - w]) * 0.5;
                const double gxt = (st[i + 1] - st[i - 1]) * 0.5, gyt = (st[i + w] - st[i - w]) * 0.5;
                const double ga = std::hypot(gxa, gya), gt = std::hypot(gxt, gyt);
                e.Gradient += (ga - gt) * (ga - gt);
            }
            e.Connectivity += std::abs(phi(alpha[i], la[i]) - phi(truth[i], lt[i]));
        }
    }
    e.Sad /= 1000;
    e.Above /= 1000;
    e.Mse /= std::max<size_t>(1, n);
    e.Gradient /= 1000;
    e.Connectivity /= 1000;
    e.OffColour = OffColourShare(fg, alpha, background);
    return e;
}

void Print(const char* name, const Errors& e) {
    const auto n = static_cast<double>(std::max<size_t>(1, e.Cases));
    std::printf(
        "%-14s SAD %.2f (%.2f above the truth)  MSE %.5f  gradient %.3f  connectivity %.2f  off-colour %.3f %%  (%zu "
        "composites)\n",
        name, e.Sad / n, e.Above / n, e.Mse / n, e.Gradient / n, e.Connectivity / n, 100 * e.OffColour / n, e.Cases);
}

// Before and after side by side, one row per photo: the first JPEG found in each
// photo's folder under before and under after, each scaled to the row height.
void ContactSheet(const fs::path& before, const fs::path& after, const fs::path& png) {
    constexpr int32_t RowHeight = 360, Gap = 8;
    std::vector<std::pair<Rgb, Rgb>> rows;
    auto first = [](const fs::path& folder) -> std::optional<Rgb> {
        if (!fs::exists(folder)) return std::nullopt;
        for (const auto& entry : fs::directory_iterator(folder)) {
            if (entry.path().extension() != ".jpg") continue;
            const imaging::SourceImage image = imports::Importer::Load(entry.path()).Image;
            const Rgb full = image.Downscale(std::max(image.Width(), image.Height()));
            const int32_t w = std::max(1, full.Width * RowHeight / full.Height);
            return imaging::Img::ResizeRgb(full, w, RowHeight);
        }
        return std::nullopt;
    };
    std::vector<fs::path> folders;
    for (const auto& entry : fs::directory_iterator(after)) {
        if (entry.is_directory()) folders.push_back(entry.path().filename());
    }
    std::sort(folders.begin(), folders.end());
    int32_t width = 0;
    for (const fs::path& name : folders) {
        auto b = first(before / name);
        auto a = first(after / name);
        if (!b || !a) continue;
        width = std::max(width, b->Width + a->Width + 3 * Gap);
        rows.emplace_back(std::move(*b), std::move(*a));
    }
    const int32_t height = static_cast<int32_t>(rows.size()) * (RowHeight + Gap) + Gap;
    Rgb sheet(width, height);
    std::fill(sheet.R.begin(), sheet.R.end(), 0.3f);
    std::fill(sheet.G.begin(), sheet.G.end(), 0.3f);
    std::fill(sheet.B.begin(), sheet.B.end(), 0.3f);
    auto paste = [&](const Rgb& image, int32_t x0, int32_t y0) {
        for (int32_t y = 0; y < image.Height; ++y) {
            for (int32_t x = 0; x < image.Width; ++x) {
                const size_t from = static_cast<size_t>(y) * static_cast<size_t>(image.Width) + static_cast<size_t>(x);
                const size_t to =
                    static_cast<size_t>(y0 + y) * static_cast<size_t>(width) + static_cast<size_t>(x0 + x);
                sheet.R[to] = image.R[from];
                sheet.G[to] = image.G[from];
                sheet.B[to] = image.B[from];
            }
        }
    };
    int32_t y = Gap;
    for (const auto& [b, a] : rows) {
        paste(b, Gap, y);
        paste(a, 2 * Gap + b.Width, y);
        y += RowHeight + Gap;
    }
    const auto count = static_cast<size_t>(width) * static_cast<size_t>(height);
    master::MasterPng::Save(imaging::MasterImage(std::move(sheet), Plane(count, 1.0f)), png);
    std::printf("contact sheet %s: %zu rows, before left, after right\n", png.c_str(), rows.size());
}

}  // namespace

int main(int argc, char** argv) {
    std::optional<fs::path> out;
    bool photosOnly = false;
    std::optional<fs::path> earlier;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--before" && i + 1 < argc) earlier = argv[++i];
        if (std::string(argv[i]) == "--out" && i + 1 < argc) out = argv[++i];
        if (std::string(argv[i]) == "--photos-only") photosOnly = true;
        if (std::string(argv[i]) == "--alpha" && i + 2 < argc) {
            // A master's alpha as an opaque grey picture, to look at.
            const imaging::MasterImage m = master::MasterPng::Load(argv[i + 1]);
            SaveGrey(m.Alpha, m.Rgb.Width, m.Rgb.Height, argv[i + 2]);
            return 0;
        }
        if (std::string(argv[i]) == "--sheet" && i + 3 < argc) {
            ContactSheet(argv[i + 1], argv[i + 2], argv[i + 3]);
            return 0;
        }
    }
    imaging::Par::SetThreads(4);
    const ModelManifest manifest = ModelManifest::LoadEmbedded();
    pipeline::Processor processor(models::ModelStore(ModelFolder(), manifest), 4);
    models::OrtPool pool(models::ModelStore(ModelFolder(), manifest), models::OrtOptions{4, false});
    const matte::Matting matting(pool);

    // 1. Real photos through the pipeline.
    struct Master {
        std::string Name;
        PhotoPart Part;
    };
    std::vector<Master> masters;
    double worstShare = 0, worstEarlier = 0;
    for (const fs::path& photo : Photos()) {
        pipeline::ProcessOptions options;
        options.Specs = {"tr-passport"};
        options.OutDir = out ? out->string() : std::string();
        options.WriteMaster = out.has_value();
        options.WriteOutputs = out.has_value();
        const pipeline::ProcessResult r = processor.Process(photo, std::nullopt, options);
        if (r.Summary.Status != "ok" || !r.Master || !r.EditBase) {
            std::printf("photo %-24s %s %s\n", photo.filename().c_str(), r.Summary.Status.c_str(),
                        r.Summary.Error ? r.Summary.Error->c_str() : "");
            continue;
        }
        const imaging::MasterImage& m = *r.Master;
        const int32_t w = m.Rgb.Width, h = m.Rgb.Height;
        const auto far = FarFromPerson(m.Alpha, w, h, r.EditBase->Landmarks, std::max(2, w * 15 / 1000));
        Plane offMap;
        const double share = OffColourShare(r.EditBase->Master, m.Alpha, far, &offMap);
        if (out) SaveGrey(offMap, w, h, *out / photo.stem() / "off-colour.png");
        worstShare = std::max(worstShare, share);
        std::printf("photo %-24s master %dx%d  background off by dE10: %.3f %%", photo.filename().c_str(), w, h,
                    100 * share);
        // The same master from an earlier build, measured around the same person.
        const fs::path before = earlier ? *earlier / photo.stem() / "ana_kopya.png" : fs::path();
        if (earlier && fs::exists(before)) {
            const imaging::MasterImage b = master::MasterPng::Load(before);
            if (b.Rgb.Width == w && b.Rgb.Height == h) {
                const double old = OffColourShare(b.Rgb, b.Alpha, far);
                worstEarlier = std::max(worstEarlier, old);
                std::printf("  (earlier %.3f %%)", 100 * old);
            }
        }
        std::printf("\n");
        masters.push_back({photo.filename().string(), SourceOf(*r.EditBase, photo)});
    }
    std::printf("photos worst background off by dE10: %.3f %% (earlier %.3f %%)\n", 100 * worstShare,
                100 * worstEarlier);
    if (photosOnly) return 0;
    const bool speedOnly = std::getenv("VELMARO_MATTE_SPEED_ONLY") != nullptr;

    // 2. Composites with a known alpha from the photo's own plain backdrop.
    Errors plain, photoDriven;
    const std::vector<Background> backgrounds = Backgrounds();
    for (const Master& master : speedOnly ? std::vector<Master>{} : masters) {
        const Rgb& fg = master.Part.Image;
        const imaging::Landmarks& mesh = master.Part.Mesh;
        const int32_t w = fg.Width, h = fg.Height;
        const auto bounds = mesh.Bounds(468);
        std::string why;
        const std::optional<bench::BackdropTruth> known =
            bench::BackdropTruth::Make(fg, MaxBackdropSurfaceRms, MaxBackdropLocalRms, why);
        std::printf("truth %-24s %s: %s\n", master.Name.c_str(), why.c_str(),
                    known ? "unmixed against it" : "not plain, left out");
        if (!known) continue;
        const Plane& truth = known->Alpha;
        const Rgb& person = known->Foreground;
        if (out) {
            const std::string stem = fs::path(master.Name).stem().string();
            Plane shown = known->Alpha;  // untrusted pixels mid-grey
            for (size_t i = 0; i < shown.size(); ++i) {
                if (!known->Trusted[i]) shown[i] = 0.5f;
            }
            SaveGrey(known->Alpha, w, h, *out / ("truth-" + stem + ".png"));
            SaveGrey(shown, w, h, *out / ("trusted-" + stem + ".png"));
            master::MasterPng::Save(imaging::MasterImage(Rgb(fg), Plane(truth.size(), 1.0f)),
                                    *out / ("master-" + stem + ".png"));
        }
        const int32_t band = std::max(4, static_cast<int32_t>(static_cast<float>(std::max(w, h)) * 0.015f));
        for (const Background& background : backgrounds) {
            const Rgb back = background.Make(w, h);
            Rgb composite(w, h);
            for (size_t i = 0; i < truth.size(); ++i) {
                const float a = truth[i];
                composite.R[i] = a * person.R[i] + (1 - a) * back.R[i];
                composite.G[i] = a * person.G[i] + (1 - a) * back.G[i];
                composite.B[i] = a * person.B[i] + (1 - a) * back.B[i];
            }
            const matte::MatteResult before = matting.Run(composite, bounds[1], bounds[3] - bounds[1]);
            const matte::MatteResult after = matting.Run(composite, mesh);
            if (out && background.Name == "flag") {
                const std::string stem = fs::path(master.Name).stem().string();
                SaveGrey(before.Alpha, w, h, *out / ("plain-" + stem + ".png"));
                SaveGrey(after.Alpha, w, h, *out / ("photo-" + stem + ".png"));
                Plane diff(truth.size());  // mid-grey where right, lighter where above the truth
                for (size_t i = 0; i < diff.size(); ++i)
                    diff[i] = 0.5f + 0.5f * (after.Alpha[i] - truth[i]);
                SaveGrey(diff, w, h, *out / ("photo-error-" + stem + ".png"));
            }
            const Errors eb = Measure(before.Alpha, *known, before.Foreground, w, h, band);
            const Errors ea = Measure(after.Alpha, *known, after.Foreground, w, h, band);
            std::printf("composite %-24s %-16s SAD %7.2f -> %7.2f  grad %7.2f -> %7.2f  off %.2f%% -> %.2f%%\n",
                        master.Name.c_str(), background.Name.c_str(), eb.Sad, ea.Sad, eb.Gradient, ea.Gradient,
                        100 * eb.OffColour, 100 * ea.OffColour);
            plain.Add(eb);
            photoDriven.Add(ea);
        }
    }
    Print("plain", plain);
    Print("photo-driven", photoDriven);

    // 3. Processor time of one matting of a 24-megapixel portrait's master.
    const auto& portrait = bench::MasterPortrait::Get();
    double cpuPlain = 0, cpuPhoto = 0;
    constexpr int Rounds = 3;
    for (int round = 0; round < Rounds; ++round) {
        double start = CpuSeconds();
        matting.Run(portrait.Image, portrait.FaceTop(), portrait.FaceHeight());
        cpuPlain += CpuSeconds() - start;
        start = CpuSeconds();
        const matte::MatteResult r = matting.Run(portrait.Image, portrait.Mesh);
        cpuPhoto += CpuSeconds() - start;
        if (round == Rounds - 1) {
            for (const auto& [stage, ms] : r.TimingsMs)
                std::printf("  %s %.1f ms", stage.c_str(), ms);
            std::printf("\n");
        }
    }
    std::printf(
        "24-megapixel master %dx%d, processor seconds per matting at 4 threads: plain %.3f, photo-driven %.3f\n",
        portrait.Image.Width, portrait.Image.Height, cpuPlain / Rounds, cpuPhoto / Rounds);

    auto ratio = [](const char* name, double after, double before) {
        std::printf("ratio %s %.3f\n", name, before > 0 ? after / before : 0.0);
    };
    ratio("matte-sad", photoDriven.Sad, plain.Sad);
    ratio("matte-mse", photoDriven.Mse, plain.Mse);
    ratio("matte-gradient", photoDriven.Gradient, plain.Gradient);
    ratio("matte-connectivity", photoDriven.Connectivity, plain.Connectivity);
    ratio("matte-offcolour", photoDriven.OffColour, plain.OffColour);
    ratio("matte-cpu-24mp", cpuPhoto, cpuPlain);
    return 0;
}
