#pragma once

#include <cstdint>

#include "core/imaging/Img.h"
#include "core/imaging/Landmarks.h"
#include "core/imaging/Rgb.h"

namespace velmaro::matte {

// Where a document photo must keep the person whatever the colours say: the head
// with its hair, the neck, and the shoulders below it. Built from the face mesh
// (its first 468 points) in the pixels of the image the mesh lies on.
class HeadShoulders {
public:
    explicit HeadShoulders(const imaging::Landmarks& mesh);

    bool Contains(float x, float y) const;
    // As Contains, but narrower: the skull with the hair lying close to it down to
    // the chin, a neck no wider than a neck, and the shoulders. Beyond it, what the
    // segmentation is unsure of is not taken for the person.
    bool ContainsClosely(float x, float y) const;
    // True inside the face oval itself, where the person is certain.
    bool InFace(float x, float y) const;

    float FaceHeight() const { return faceH_; }

private:
    bool InNeckOrShoulders(float x, float y, float neckHalfWidth) const;

    float cx_ = 0;
    float top_ = 0;
    float chin_ = 0;
    float faceW_ = 1;
    float faceH_ = 1;
};

// The steps that take the alpha from the photo itself where the person
// segmentation is unsure. All planes are at the size of the image.
class PhotoMatte {
public:
    // The trimap with the face oval sure and every pixel outside the head and
    // shoulders whose colour belongs to the backdrop rather than to the person
    // made backdrop (with a thin band around it), so shadows and things beside
    // the person do not survive.
    static imaging::Plane Trimap(const imaging::Rgb& image, const imaging::Plane& trimap, const HeadShoulders& region,
                                 int32_t band);

    // Alpha inside the band (trimap 0.5) from the photo: each pixel is unmixed
    // between the nearest sure person colour and the nearest sure backdrop colour,
    // and trusted as far as those two colours differ and explain the pixel; where
    // they do not, the prior alpha stays. Outside the band the trimap's 0 or 1.
    static imaging::Plane SolveBand(const imaging::Rgb& image, const imaging::Plane& prior,
                                    const imaging::Plane& trimap, int32_t band);

    // Closed-form matting over the band: the alpha that follows the photo's local
    // colour lines (3 x 3 windows) between the fixed sure person and backdrop,
    // held to prior where prior is nearly 0 or 1, solved by conjugate gradients
    // from prior. Band pixels far from any mixed prior value stay settled; a large
    // image is solved at a smaller size and only the change is brought back.
    // Outside the band the trimap's 0 or 1.
    static imaging::Plane SolveClosedForm(const imaging::Rgb& image, const imaging::Plane& prior,
                                          const imaging::Plane& trimap);

    // A wide patch of half alpha is not an edge: hair strands and soft outlines
    // are thin. Where the segmentation was sure of the person, such a patch is
    // the person (the band solvers were misled by a backdrop of the hair's own
    // colour); elsewhere outside the head and shoulders the backdrop wins (a flag's
    // fringe beside a cap, a shadow beside the neck), unless the patch runs along
    // the sure person and the backdrop around it lacks its colours (a light rim of
    // a collar): then it is the person. Inside the head and shoulders the alpha
    // stays. Thin mixed pixels are not touched.
    static void SettleWidePatches(imaging::Plane& alpha, const imaging::Rgb& image, const imaging::Plane& segmentation,
                                  const HeadShoulders& region);

    // Only what is connected to the face stays: every region of alpha above a
    // trace that does not reach the face oval (another person, a stray blob) is
    // set to 0, and so is a large solid region that meets the person only through
    // faint alpha (an object beside the shoulder), with the faint pixels around it.
    // Wide patches of faint alpha (a shadow or haze kept as a smudge) fade to 0;
    // thin ones (edges, strands) stay.
    static void KeepPerson(imaging::Plane& alpha, int32_t w, int32_t h, const HeadShoulders& region);
};

}  // namespace velmaro::matte
