#!/usr/bin/python3
"""Writes stand-in face and matting models into a model folder for the tests.

Each stand-in has the input and output names and shapes of the real network it
replaces and computes a deterministic function of the image content, so that a
wrong channel order, letterbox, crop transform or alignment shows up as a wrong
result. The synthetic faces of the tests carry five pure-colour markers:

    first eye (image-left)  red      (255, 0, 0)
    second eye              green    (0, 255, 0)
    nose tip                blue     (0, 0, 255)
    first mouth corner      yellow   (255, 255, 0)
    second mouth corner     cyan     (0, 255, 255)

Marker weights are ReLU of linear channel combinations that give 255 on their own
marker and nothing on the other markers, on skin, white, grey or black.

usage: make_standins.py MANIFEST.json OUTPUT_FOLDER

The manifest's relative paths are used for the regular stand-ins; variants for
error cases go to OUTPUT_FOLDER/variants/. Needs Debian's python3-onnx and
python3-numpy (run it with /usr/bin/python3).
"""
import json
import math
import os
import sys

import numpy as np
import onnx
from onnx import TensorProto, helper, numpy_helper

OPSET = 13

# Marker weights over (R, G, B) in 0..255 and their biases, in key-point order.
MARKER_RGB_WEIGHTS = np.array([
    [1, -1, -1],   # red: first eye
    [-1, 1, -1],   # green: second eye
    [-1, -1, 1],   # blue: nose tip
    [1, 1, -2],    # yellow: first mouth corner
    [-2, 1, 1],    # cyan: second mouth corner
], dtype=np.float32)
MARKER_BIAS = np.array([0, 0, 0, -255, -255], dtype=np.float32)


class Graph:
    """A small builder: constants and nodes with generated names."""

    def __init__(self):
        self.nodes = []
        self.initializers = []
        self.count = 0

    def name(self, hint):
        self.count += 1
        return f"{hint}_{self.count}"

    def const(self, value, hint="c", dtype=np.float32):
        name = self.name(hint)
        self.initializers.append(numpy_helper.from_array(np.asarray(value, dtype=dtype), name))
        return name

    def op(self, op_type, inputs, output=None, **attrs):
        output = output or self.name(op_type.lower())
        self.nodes.append(helper.make_node(op_type, inputs, [output], **attrs))
        return output

    def model(self, name, inputs, outputs, opset=OPSET):
        graph = helper.make_graph(self.nodes, name, inputs, outputs, initializer=self.initializers)
        model = helper.make_model(graph, opset_imports=[helper.make_opsetid("", opset)],
                                  producer_name="velmaro-standins")
        model.ir_version = 7
        onnx.checker.check_model(model, full_check=True)
        return model


def tensor(name, shape, elem=TensorProto.FLOAT):
    return helper.make_tensor_value_info(name, elem, shape)


def marker_maps(g, image, channel_order, scale, markers):
    """ReLU marker maps [1, len(markers), H, W] of an NCHW image whose values run
    0..scale with channels in channel_order ("rgb" or "bgr")."""
    weights = MARKER_RGB_WEIGHTS[markers] * (255.0 / scale)
    if channel_order == "bgr":
        weights = weights[:, ::-1]
    w = g.const(weights.reshape(len(markers), 3, 1, 1).copy(), "marker_w")
    b = g.const(MARKER_BIAS[markers], "marker_b")
    return g.op("Relu", [g.op("Conv", [image, w, b])])


def centroids(g, maps, height, width):
    """Centroids (x, y) of each map in pixel-centre coordinates and the masses:
    returns ([1, K] x, [1, K] y, [1, K] mass)."""
    gx = g.const((np.arange(width, dtype=np.float32) + 0.5).reshape(1, 1, width), "grid_x")
    gy = g.const((np.arange(height, dtype=np.float32) + 0.5).reshape(1, 1, height), "grid_y")
    ax2 = g.const([2], dtype=np.int64)
    ax3 = g.const([3], dtype=np.int64)
    columns = g.op("ReduceSum", [maps, ax2], keepdims=0)  # [1, K, W]
    rows = g.op("ReduceSum", [maps, ax3], keepdims=0)     # [1, K, H]
    mass = g.op("ReduceSum", [columns, ax2], keepdims=0)  # [1, K]
    safe = g.op("Add", [mass, g.const(1e-6)])
    sx = g.op("ReduceSum", [g.op("Mul", [columns, gx]), ax2], keepdims=0)
    sy = g.op("ReduceSum", [g.op("Mul", [rows, gy]), ax2], keepdims=0)
    return g.op("Div", [sx, safe]), g.op("Div", [sy, safe]), mass


def interleave(g, xs, ys, count):
    """[1, K] xs and ys -> [1, 2K] as x0, y0, x1, y1, ..."""
    ax = g.const([2], dtype=np.int64)
    pairs = g.op("Concat", [g.op("Unsqueeze", [xs, ax]), g.op("Unsqueeze", [ys, ax])], axis=2)
    return g.op("Reshape", [pairs, g.const([1, 2 * count], dtype=np.int64)])


# ---------------------------------------------------------------- yunet


def yunet(variant=None):
    """Input "input" [1,3,640,640] BGR 0..255; outputs cls/obj/bbox/kps per stride as [1, n*n, c]."""
    g = Graph()
    maps = marker_maps(g, "input", "bgr", 255.0, [0, 1, 2, 3, 4])
    xs, ys, _ = centroids(g, maps, 640, 640)
    points = interleave(g, xs, ys, 5)  # [1, 10]: eye1, eye2, nose, mouth1, mouth2
    # centre = mean of eyes and mouth corners; v = mouth mid - eye mid
    m = np.zeros((10, 4), dtype=np.float32)
    for k in (0, 1, 3, 4):
        m[2 * k, 0] = 0.25
        m[2 * k + 1, 1] = 0.25
    for k, sign in ((0, -0.5), (1, -0.5), (3, 0.5), (4, 0.5)):
        m[2 * k, 2] = sign
        m[2 * k + 1, 3] = sign
    cv = g.op("MatMul", [points, g.const(m)])  # [1, 4]
    centre = g.op("Slice", [cv, g.const([0], dtype=np.int64), g.const([2], dtype=np.int64),
                            g.const([1], dtype=np.int64)])
    vec = g.op("Slice", [cv, g.const([2], dtype=np.int64), g.const([4], dtype=np.int64),
                         g.const([1], dtype=np.int64)])
    length = g.op("Sqrt", [g.op("ReduceSum", [g.op("Mul", [vec, vec]), g.const([1], dtype=np.int64)], keepdims=1)])
    side = g.op("Add", [g.op("Mul", [length, g.const(2.2)]), g.const(1e-3)])  # [1, 1]
    nose = g.op("Slice", [maps, g.const([2], dtype=np.int64), g.const([3], dtype=np.int64),
                          g.const([1], dtype=np.int64)])

    outputs = []
    for stride, factor in ((8, 0.64), (16, 0.81), (32, 1.0)):
        n = 640 // stride
        cls = g.op("AveragePool", [nose], kernel_shape=[stride, stride], strides=[stride, stride])
        cls = g.op("Clip", [g.op("Mul", [cls, g.const(16.0 / 255.0)]), g.const(0.0), g.const(1.0)])
        cls = g.op("Mul", [cls, g.const(factor)])
        cls = g.op("Reshape", [cls, g.const([1, n * n, 1], dtype=np.int64)], f"cls_{stride}")
        obj = g.op("Add", [g.op("Mul", [cls, g.const(0.0)]), g.const(1.0)])
        if variant == "int64-output" and stride == 8:
            obj = g.op("Cast", [obj], "obj_8", to=TensorProto.INT64)
        else:
            obj = g.op("Identity", [obj], f"obj_{stride}")
        cells = np.array([(c, r) for r in range(n) for c in range(n)], dtype=np.float32)
        grid4 = np.zeros((1, n * n, 4), dtype=np.float32)
        grid4[0, :, 0:2] = cells
        logside = g.op("Log", [g.op("Div", [side, g.const(float(stride))])])
        base = g.op("Concat", [g.op("Div", [centre, g.const(float(stride))]), logside, logside], axis=1)
        base = g.op("Reshape", [base, g.const([1, 1, 4], dtype=np.int64)])
        bbox = g.op("Sub", [base, g.const(grid4)], f"bbox_{stride}")
        kbase = g.op("Reshape", [g.op("Div", [points, g.const(float(stride))]), g.const([1, 1, 10], dtype=np.int64)])
        kps = g.op("Sub", [kbase, g.const(np.tile(cells, (1, 5)).reshape(1, n * n, 10))], f"kps_{stride}")
        outputs += [(cls, 1, n), (obj, 1, n), (bbox, 4, n), (kps, 10, n)]

    infos = []
    for name, c, n in outputs:
        if variant == "missing-output" and name == "kps_32":
            continue
        if variant == "int64-output" and name == "obj_8":
            infos.append(tensor(name, [1, n * n, c], TensorProto.INT64))
            continue
        infos.append(tensor(name, [1, n * n, c]))
    return g.model("yunet_standin", [tensor("input", [1, 3, 640, 640])], infos)


# ---------------------------------------------------------------- face landmarker


# HeadPitch's template: index and x, y, z on the canonical face in the mesh's axes.
PITCH_TEMPLATE = [
    (4, 0.000000, 0.463170, -7.586580), (5, 0.000000, -0.365669, -7.242870),
    (6, 0.000000, -2.473255, -5.788627), (8, 0.000000, -4.019042, -5.284764),
    (9, 0.000000, -4.885979, -5.385258), (69, -3.063932, -6.566144, -4.529981),
    (104, -4.538641, -6.319907, -3.683424), (108, -1.619500, -6.599217, -4.921106),
    (117, -5.258659, -0.945811, -2.974312), (119, -3.300681, -0.861641, -3.872784),
    (121, -1.820731, -1.467954, -4.224124), (129, -1.785794, 0.978284, -4.850470),
    (143, -6.407571, -2.236021, -1.560843), (147, -6.234883, 1.944430, -1.663542),
    (151, 0.000000, -6.545390, -5.027311), (168, 0.000000, -3.271027, -5.236015),
    (195, 0.000000, -1.059413, -6.774605), (197, 0.000000, -1.728369, -6.316750),
    (198, -1.246815, -0.230297, -5.681036), (205, -3.832928, 1.537326, -4.137731),
    (299, 3.063932, -6.566144, -4.529981), (333, 4.538641, -6.319907, -3.683424),
    (337, 1.619500, -6.599217, -4.921106), (346, 5.258659, -0.945811, -2.974312),
    (348, 3.300681, -0.861641, -3.872784), (350, 1.820731, -1.467954, -4.224124),
    (358, 1.785794, 0.978284, -4.850470), (372, 6.407571, -2.236021, -1.560843),
    (376, 6.234883, 1.944430, -1.663542), (420, 1.246815, -0.230297, -5.681036),
    (425, 3.832928, 1.537326, -4.137731),
]


def canonical_mesh():
    """(a, b, c) per mesh point: a along the eye line, b towards the chin, both in
    units of the iris distance from the iris midpoint; c depth in the same unit.
    Eye aspect ratio 0.30, gaze 0, lips closed and level, yaw 0, pitch 0 along the line
    of sight: the rigid points the pitch is fitted on (core/analyze/HeadPitch.cpp) lie as
    on the network's canonical face at 1/7 of its size; all other points on an oval
    around the face."""
    count = 478
    pts = np.zeros((count, 3), dtype=np.float64)
    for j in range(468):
        t = 2 * math.pi * j / 468
        pts[j] = (0.95 * math.cos(t), 0.3 + 1.25 * math.sin(t), 0.0)
    named = {
        33: (-0.7, 0.0), 133: (-0.3, 0.0), 160: (-0.6, -0.06), 144: (-0.6, 0.06),
        158: (-0.4, -0.06), 153: (-0.4, 0.06),
        362: (0.3, 0.0), 263: (0.7, 0.0), 387: (0.6, -0.06), 373: (0.6, 0.06),
        385: (0.4, -0.06), 380: (0.4, 0.06),
        1: (0.0, 0.6), 13: (0.0, 1.0), 14: (0.0, 1.0), 61: (-0.35, 1.0), 291: (0.35, 1.0),
        10: (0.0, -0.9), 152: (0.0, 1.5), 234: (-0.9, 0.3), 454: (0.9, 0.3),
    }
    for j, (a, b) in named.items():
        pts[j, 0:2] = (a, b)
    for j, x, y, z in PITCH_TEMPLATE:
        pts[j] = (x / 7, (y + 2.6246) / 7, z / 7)
    for centre, first in ((-0.5, 468), (0.5, 473)):
        ring = [(0, 0), (0.08, 0), (0, -0.08), (-0.08, 0), (0, 0.08)]
        for k, (da, db) in enumerate(ring):
            pts[first + k] = (centre + da, db, 0.0)
    return pts


def landmarker(variant=None):
    """First input "image" [1,256,256,3] NHWC RGB 0..1; the mesh "Identity" [1,1,1,1434]
    laid on the red and green eye markers, presence "Identity_1" [1,1,1,1] and a decoy."""
    g = Graph()
    nchw = g.op("Transpose", ["image"], perm=[0, 3, 1, 2])
    maps = marker_maps(g, nchw, "rgb", 1.0, [0, 1])
    xs, ys, mass = centroids(g, maps, 256, 256)
    # features f = [mid x, mid y, u x, u y, |u|] with u = second eye - first eye
    f4 = g.op("MatMul", [interleave(g, xs, ys, 2), g.const(np.array(
        [[0.5, 0, -1, 0], [0, 0.5, 0, -1], [0.5, 0, 1, 0], [0, 0.5, 0, 1]], dtype=np.float32))])
    u = g.op("Slice", [f4, g.const([2], dtype=np.int64), g.const([4], dtype=np.int64), g.const([1], dtype=np.int64)])
    d = g.op("Sqrt", [g.op("ReduceSum", [g.op("Mul", [u, u]), g.const([1], dtype=np.int64)], keepdims=1)])
    f = g.op("Concat", [f4, d], axis=1)  # [1, 5]
    pts = canonical_mesh()
    k = np.zeros((5, 478 * 3), dtype=np.float32)
    for j, (a, b, c) in enumerate(pts):
        k[0, 3 * j] = 1
        k[2, 3 * j] = a
        k[3, 3 * j] = -b
        k[1, 3 * j + 1] = 1
        k[3, 3 * j + 1] = a
        k[2, 3 * j + 1] = b
        k[4, 3 * j + 2] = c
    mesh = g.op("Reshape", [g.op("MatMul", [f, g.const(k)]), g.const([1, 1, 1, 1434], dtype=np.int64)])
    least = g.op("ReduceMin", [mass], axes=[1], keepdims=1)
    logit = g.op("Sub", [g.op("Clip", [g.op("Mul", [least, g.const(0.4)]), g.const(0.0), g.const(8.0)]),
                         g.const(4.0)])
    if variant == "constant-logit":
        logit = g.op("Add", [g.op("Mul", [logit, g.const(0.0)]), g.const(-0.004)])
    logit = g.op("Reshape", [logit, g.const([1, 1, 1, 1], dtype=np.int64)])

    outputs = []
    if variant == "two-meshes":
        # An earlier 1,434-value output pushed 40 crop pixels sideways; the last one counts.
        shift = np.zeros((1, 1, 1, 1434), dtype=np.float32)
        shift[..., 0::3] = 40
        g.op("Add", [mesh, g.const(shift)], "Identity_early")
        outputs.append(tensor("Identity_early", [1, 1, 1, 1434]))
    if variant != "no-mesh":
        g.op("Identity", [mesh], "Identity")
        outputs.append(tensor("Identity", [1, 1, 1, 1434]))
    if variant != "no-presence":
        g.op("Identity", [logit], "Identity_1")
        outputs.append(tensor("Identity_1", [1, 1, 1, 1]))
    g.op("Neg", [logit], "Identity_2")  # a decoy presence value
    outputs.append(tensor("Identity_2", [1, 1, 1, 1]))
    return g.model("landmarker_standin", [tensor("image", [1, 256, 256, 3])], outputs)


# ---------------------------------------------------------------- sface and matting


def sface():
    """First input "data" [1,3,112,112] RGB 0..255; first output "fc1" [1,128] from
    4 x 4 cell means through a fixed seeded matrix, then a decoy (-fc1)."""
    g = Graph()
    cells = g.op("AveragePool", ["data"], kernel_shape=[28, 28], strides=[28, 28])
    centred = g.op("Reshape", [g.op("Sub", [cells, g.const(127.5)]), g.const([1, 48], dtype=np.int64)])
    weights = np.random.default_rng(20261109).standard_normal((48, 128)).astype(np.float32)
    fc1 = g.op("MatMul", [centred, g.const(weights)], "fc1")
    g.op("Neg", [fc1], "fc1_decoy")
    return g.model("sface_standin", [tensor("data", [1, 3, 112, 112])],
                   [tensor("fc1", [1, 128]), tensor("fc1_decoy", [1, 128])])


def pointwise(name, input_name, channels, weights, bias, post, out_name, spatial):
    """A 1 x 1 convolution of the first three channels followed by post ("clip" or None)."""
    g = Graph()
    w = np.zeros((1, channels, 1, 1), dtype=np.float32)
    w[0, 0:len(weights), 0, 0] = weights
    out = g.op("Conv", [input_name, g.const(w), g.const([bias])])
    if post == "clip":
        out = g.op("Clip", [out, g.const(0.0), g.const(1.0)])
    g.op("Identity", [out], out_name)
    g.op("Neg", [out], out_name + "_decoy")
    h, w_ = spatial
    return g.model(name, [tensor(input_name, [1, channels, h, w_])],
                   [tensor(out_name, [1, 1, h, w_]), tensor(out_name + "_decoy", [1, 1, h, w_])])


def modnet():
    """alpha = clip(2 (R - G) + 0.5) on the -1..1 input: 0 on a green backdrop, 1 on skin."""
    return pointwise("modnet_standin", "img", 3, [2, -2, 0], 0.5, "clip", "output", ("h", "w"))


def birefnet(clipped=False):
    """Logits 4 (R - G), outside 0..1 so the logistic is applied; the clipped variant stays in 0..1."""
    return pointwise("birefnet_standin", "input_image", 3, [4, -4, 0], 0.0, "clip" if clipped else None,
                     "output_image", (1024, 1024))


def vitmatte():
    """alpha = clip((R + 1) / 2): the tile's red level."""
    return pointwise("vitmatte_standin", "pixel_values", 4, [0.5, 0, 0, 0], 0.5, "clip", "alphas", ("H", "W"))


def hardswish():
    """y = HardSwish(x) over a [1, 4] tensor: an operator the runtime expands from its own definition."""
    g = Graph()
    g.op("HardSwish", ["x"], "y")
    return g.model("hardswish_standin", [tensor("x", [1, 4])], [tensor("y", [1, 4])], opset=14)


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: make_standins.py MANIFEST.json OUTPUT_FOLDER")
    with open(sys.argv[1], encoding="utf-8") as f:
        files = {entry["id"]: entry["file"] for entry in json.load(f)["models"]}
    out = sys.argv[2]
    models = {
        files["yunet"]: yunet(),
        files["face-landmarker"]: landmarker(),
        files["sface"]: sface(),
        files["modnet-int8"]: modnet(),
        files["birefnet-lite-dc"]: birefnet(),
        files["vitmatte-s"]: vitmatte(),
        "variants/yunet-missing-output.onnx": yunet("missing-output"),
        "variants/yunet-int64-output.onnx": yunet("int64-output"),
        "variants/landmarker-constant-logit.onnx": landmarker("constant-logit"),
        "variants/landmarker-no-presence.onnx": landmarker("no-presence"),
        "variants/landmarker-two-meshes.onnx": landmarker("two-meshes"),
        "variants/landmarker-no-mesh.onnx": landmarker("no-mesh"),
        "variants/birefnet-clipped.onnx": birefnet(clipped=True),
        "variants/hardswish.onnx": hardswish(),
    }
    for relative, model in models.items():
        path = os.path.join(out, relative)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        onnx.save(model, path + ".tmp")
        os.replace(path + ".tmp", path)


if __name__ == "__main__":
    main()
