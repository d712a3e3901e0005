"""Images, crops and the YuNet-style decoding shared by the network tests."""
import numpy as np
import skimage.data
import skimage.io
import skimage.transform

GRACE_HOPPER = "/usr/share/matplotlib/mpl-data/sample_data/grace_hopper.jpg"


def portraits():
    """Debian's two real portraits, RGB float 0..1."""
    return {"astronaut": skimage.data.astronaut() / 255.0,
            "grace_hopper": skimage.io.imread(GRACE_HOPPER) / 255.0}


def non_faces():
    """Photos without a face, plus noise."""
    rng = np.random.default_rng(7)
    return {"coffee": skimage.data.coffee() / 255.0, "chelsea": skimage.data.chelsea() / 255.0,
            "rocket": skimage.data.rocket() / 255.0, "noise": rng.random((480, 640, 3))}


def detector_input(image):
    """[1,3,640,640] BGR 0..255 with the image scaled into the top-left corner; and the scale."""
    h, w = image.shape[:2]
    g = min(640 / w, 640 / h)
    small = skimage.transform.resize(image, (max(1, int(h * g)), max(1, int(w * g))), anti_aliasing=True)
    tensor = np.zeros((1, 3, 640, 640), np.float32)
    tensor[0, :, :small.shape[0], :small.shape[1]] = small[:, :, ::-1].transpose(2, 0, 1) * 255
    return tensor, g


def decode(outputs, g, threshold=0.6, overlap=0.3):
    """Faces as (x, y, w, h, score, kps[10]) in image pixels, best first, without overlaps."""
    faces = []
    for s in (8, 16, 32):
        n = 640 // s
        cls, obj = outputs[f"cls_{s}"].reshape(-1), outputs[f"obj_{s}"].reshape(-1)
        bbox, kps = outputs[f"bbox_{s}"].reshape(-1, 4), outputs[f"kps_{s}"].reshape(-1, 10)
        score = np.sqrt(np.clip(cls, 0, 1) * np.clip(obj, 0, 1))
        for k in np.flatnonzero(score >= threshold):
            r, c = divmod(k, n)
            cx, cy = (c + bbox[k, 0]) * s, (r + bbox[k, 1]) * s
            bw, bh = np.exp(bbox[k, 2]) * s, np.exp(bbox[k, 3]) * s
            points = (kps[k].reshape(5, 2) + [c, r]) * s / g
            faces.append((np.array([cx - bw / 2, cy - bh / 2, bw, bh]) / g, float(score[k]), points))
    faces.sort(key=lambda f: -f[1])
    kept = []
    for f in faces:
        if all(iou(f[0], k[0]) < overlap for k in kept):
            kept.append(f)
    return kept


def iou(a, b):
    w = max(0.0, min(a[0] + a[2], b[0] + b[2]) - max(a[0], b[0]))
    h = max(0.0, min(a[1] + a[3], b[1] + b[3]) - max(a[1], b[1]))
    inter = w * h
    return inter / (a[2] * a[3] + b[2] * b[3] - inter + 1e-6)


def rotated_crop(image, centre, side, angle_deg, size):
    """A size x size crop of the square of the given side centred on centre, its x axis turned
    by angle_deg (y down), sampled bilinearly; as the landmarker and embedder crops are made."""
    a = np.deg2rad(angle_deg)
    k = side / size
    ys, xs = np.mgrid[0:size, 0:size] + 0.5
    u, v = (xs - size / 2) * k, (ys - size / 2) * k
    sx = centre[0] + u * np.cos(a) - v * np.sin(a) - 0.5
    sy = centre[1] + u * np.sin(a) + v * np.cos(a) - 0.5
    x0, y0 = np.floor(sx).astype(int), np.floor(sy).astype(int)
    fx, fy = (sx - x0)[..., None], (sy - y0)[..., None]
    h, w = image.shape[:2]

    def at(yy, xx):
        return image[np.clip(yy, 0, h - 1), np.clip(xx, 0, w - 1)]

    top = at(y0, x0) * (1 - fx) + at(y0, x0 + 1) * fx
    bottom = at(y0 + 1, x0) * (1 - fx) + at(y0 + 1, x0 + 1) * fx
    return top * (1 - fy) + bottom * fy


SFACE_TEMPLATE = np.array([[38.2946, 51.6963], [73.5318, 51.5014], [56.0252, 71.7366],
                           [41.5493, 92.3655], [70.7299, 92.2041]])


def aligned_face(image, kps):
    """The 112 x 112 crop whose similarity transform puts the five key points closest (least
    squares) onto the embedder's template; planar RGB 0..255 as [1,3,112,112]."""
    src = np.asarray(kps, float).reshape(5, 2)
    # Template -> image: x' = a x - b y + tx, y' = b x + a y + ty.
    rows, rhs = [], []
    for (u, v), (x, y) in zip(SFACE_TEMPLATE, src):
        rows += [[u, -v, 1, 0], [v, u, 0, 1]]
        rhs += [x, y]
    a, b, tx, ty = np.linalg.lstsq(np.array(rows), np.array(rhs), rcond=None)[0]
    ys, xs = np.mgrid[0:112, 0:112] + 0.5
    sx, sy = a * xs - b * ys + tx - 0.5, b * xs + a * ys + ty - 0.5
    h, w = image.shape[:2]
    x0, y0 = np.floor(sx).astype(int), np.floor(sy).astype(int)
    fx, fy = (sx - x0)[..., None], (sy - y0)[..., None]

    def at(yy, xx):
        return image[np.clip(yy, 0, h - 1), np.clip(xx, 0, w - 1)]

    crop = (at(y0, x0) * (1 - fx) + at(y0, x0 + 1) * fx) * (1 - fy) + \
           (at(y0 + 1, x0) * (1 - fx) + at(y0 + 1, x0 + 1) * fx) * fy
    return (crop.transpose(2, 0, 1)[None] * 255).astype(np.float32)
