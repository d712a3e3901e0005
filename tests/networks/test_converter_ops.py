#!/usr/bin/python3
"""Each TFLite operator the converter knows, converted alone and run with ONNX Runtime, against a
numpy implementation of the operator's TFLite definition on random tensors (NHWC layouts, SAME
padding with the odd pixel after, depthwise groups, PReLU, resizing, and the custom operators)."""
import math
import os
import struct
import sys
import unittest

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path[:0] = [HERE, os.path.join(HERE, "..", "..", "tools", "models")]
sys.dont_write_bytecode = True

import ortrun  # noqa: E402
from flatbuffers import flexbuffers  # noqa: E402
from networks import plain  # noqa: E402
from tflite_reader import Model, Operator, Tensor  # noqa: E402
from tflite_to_onnx import ConversionError  # noqa: E402

SAME, VALID = 0, 1
NONE, RELU, RELU6 = 0, 1, 3


class Options:
    """Builtin options by field slot, as the reader's table gives them."""

    def __init__(self, **slots):
        self.slots = {int(k[1:]): v for k, v in slots.items()}

    def scalar(self, slot, fmt="<i", default=0):
        return self.slots.get(slot, default)


class OneOp:
    """A model of one operator: activations are inputs, constants carry data."""

    def __init__(self):
        self.tensors = []
        self.inputs = []
        self.before = []

    def dequantized(self, array16):
        """A float32 tensor made by DEQUANTIZE from a float16 constant."""
        out = self._add(array16.shape, None, None)
        self.before.append(Operator("DEQUANTIZE", None, 1, [self.const(array16)], [out], None, None))
        return out

    def input(self, array):
        self.inputs.append(len(self.tensors))
        return self._add(array.shape, None, array)

    def const(self, array):
        return self._add(array.shape, array, None)

    def _add(self, shape, data, feed):
        index = len(self.tensors)
        self.tensors.append((Tensor(index, f"t{index}", tuple(shape), np.float32 if data is None else data.dtype, data), feed))
        return index

    def build(self, kind, inputs, out_shape, options=None, custom=None, version=1):
        """The converted model of this one operator with its feeds, and its output name."""
        out = self._add(out_shape, None, None)
        code, custom_name = (kind, None) if custom is None else ("CUSTOM", kind)
        op = Operator(code, custom_name, version, inputs, [out], options, custom)
        model = Model([t for t, _ in self.tensors], self.before + [op], self.inputs, [out])
        case = {self.tensors[i][0].name: self.tensors[i][1] for i in self.inputs}
        case["model.onnx"] = plain(model).SerializeToString()
        return case, f"t{out}"


# --- numpy versions of the TFLite definitions -----------------------------------------------
def tf_pads(size, k, s, d, padding):
    if padding == VALID:
        return 0, 0
    out = -(-size // s)
    total = max((out - 1) * s + (k - 1) * d + 1 - size, 0)
    return total // 2, total - total // 2


def out_size(size, k, s, d, padding):
    return -(-size // s) if padding == SAME else (size - (k - 1) * d - 1) // s + 1


def np_conv(x, w, b, stride, dilation, padding, depthwise=False):
    """x NHWC; w OHWI (or 1HW(C*m) when depthwise)."""
    n, h, wd, c = x.shape
    kh, kw = w.shape[1:3]
    (pt, pb), (pl, pr) = tf_pads(h, kh, stride, dilation, padding), tf_pads(wd, kw, stride, dilation, padding)
    xp = np.pad(x, ((0, 0), (pt, pb), (pl, pr), (0, 0)))
    oh, ow = out_size(h, kh, stride, dilation, padding), out_size(wd, kw, stride, dilation, padding)
    outc = w.shape[3] if depthwise else w.shape[0]
    y = np.zeros((n, oh, ow, outc))
    for ky in range(kh):
        for kx in range(kw):
            patch = xp[:, ky * dilation: ky * dilation + (oh - 1) * stride + 1: stride,
                       kx * dilation: kx * dilation + (ow - 1) * stride + 1: stride, :]
            if depthwise:
                mult = outc // c
                y += np.repeat(patch, mult, axis=3) * w[0, ky, kx]
            else:
                y += patch @ w[:, ky, kx, :].T
    return y + (0 if b is None else b)


def np_pool(x, k, stride, padding, reduce):
    n, h, w, c = x.shape
    (pt, pb), (pl, pr) = tf_pads(h, k, stride, 1, padding), tf_pads(w, k, stride, 1, padding)
    xp = np.pad(x, ((0, 0), (pt, pb), (pl, pr), (0, 0)), constant_values=np.nan)
    oh, ow = out_size(h, k, stride, 1, padding), out_size(w, k, stride, 1, padding)
    windows = np.stack([xp[:, ky: ky + (oh - 1) * stride + 1: stride, kx: kx + (ow - 1) * stride + 1: stride]
                        for ky in range(k) for kx in range(k)])
    return reduce(windows, axis=0)


def np_resize_bilinear(x, oh, ow, half_pixel, align_corners):
    n, h, w, c = x.shape

    def axis(out, size):
        o = np.arange(out, dtype=np.float64)
        if align_corners and out > 1:
            src = o * (size - 1) / (out - 1)
        elif half_pixel:
            src = (o + 0.5) * size / out - 0.5
        else:
            src = o * size / out
        lo = np.floor(src)
        frac = src - lo
        return np.clip(lo, 0, size - 1).astype(int), np.clip(lo + 1, 0, size - 1).astype(int), frac

    y0, y1, fy = axis(oh, h)
    x0, x1, fx = axis(ow, w)
    fy, fx = fy[None, :, None, None], fx[None, None, :, None]
    top = x[:, y0][:, :, x0] * (1 - fx) + x[:, y0][:, :, x1] * fx
    bottom = x[:, y1][:, :, x0] * (1 - fx) + x[:, y1][:, :, x1] * fx
    return top * (1 - fy) + bottom * fy


def np_transpose_conv(x, w, b, stride, padding):
    n, h, wd, c = x.shape
    o, kh, kw, _ = w.shape
    full = np.zeros((n, (h - 1) * stride + kh, (wd - 1) * stride + kw, o))
    for ky in range(kh):
        for kx in range(kw):
            full[:, ky: ky + (h - 1) * stride + 1: stride, kx: kx + (wd - 1) * stride + 1: stride] += x @ w[:, ky, kx, :].T
    if padding == 1:  # SAME: the output is input x stride, cropped evenly, odd pixel after
        oh, ow = h * stride, wd * stride
        th, tw = full.shape[1] - oh, full.shape[2] - ow
        full = full[:, th // 2: th // 2 + oh, tw // 2: tw // 2 + ow]
    return full + b


def np_landmarks_to_matrix(points, left, right, subset, out_w, out_h, scale, target):
    p = points[0]
    angle = math.atan2(p[right, 1] - p[left, 1], p[right, 0] - p[left, 0]) - target
    c, s = math.cos(angle), math.sin(angle)
    u = p[subset, 0] * c + p[subset, 1] * s
    v = -p[subset, 0] * s + p[subset, 1] * c
    mu, mv = (u.max() + u.min()) / 2, (v.max() + v.min()) / 2
    centre = (mu * c - mv * s, mu * s + mv * c)

    def m(*rows):
        return np.array(rows, dtype=np.float64)

    shift = m([1, 0, 0, centre[0]], [0, 1, 0, centre[1]], [0, 0, 1, 0], [0, 0, 0, 1])
    rot = m([c, -s, 0, 0], [s, c, 0, 0], [0, 0, 1, 0], [0, 0, 0, 1])
    sc = m([scale * (u.max() - u.min()) / out_w, 0, 0, 0], [0, scale * (v.max() - v.min()) / out_h, 0, 0],
           [0, 0, 1, 0], [0, 0, 0, 1])
    back = m([1, 0, 0, -out_w / 2], [0, 1, 0, -out_h / 2], [0, 0, 1, 0], [0, 0, 0, 1])
    return (shift @ rot @ sc @ back)[None]


def np_transform_bilinear(x, m, oh, ow):
    _, h, w, c = x.shape
    out = np.zeros((1, oh, ow, c))
    for oy in range(oh):
        for ox in range(ow):
            tx = m[0, 0, 0] * (ox + 0.5) + m[0, 0, 1] * (oy + 0.5) + m[0, 0, 3] - 0.5
            ty = m[0, 1, 0] * (ox + 0.5) + m[0, 1, 1] * (oy + 0.5) + m[0, 1, 3] - 0.5
            if tx < 0 or tx > w - 1 or ty < 0 or ty > h - 1:
                continue
            x0, y0 = int(math.floor(tx)), int(math.floor(ty))
            fx, fy = tx - x0, ty - y0

            def at(yy, xx):
                return x[0, yy, xx] if yy < h and xx < w else 0.0

            top = at(y0, x0) * (1 - fx) + at(y0, x0 + 1) * fx
            bottom = at(y0 + 1, x0) * (1 - fx) + at(y0 + 1, x0 + 1) * fx
            out[0, oy, ox] = top * (1 - fy) + bottom * fy
    return out


def relu6(v):
    return np.clip(v, 0, 6)


class ConverterOps(unittest.TestCase):
    def setUp(self):
        self.rng = np.random.default_rng(1234)
        self.pending = []

    def model(self):
        return OneOp()

    def expect(self, label, built, expected, tol=1e-4):
        """Queues one converted operator; check() runs them all in one runner process."""
        self.pending.append((label, built, expected, tol))

    def check(self):
        results, _ = ortrun.run(None, [case for _, (case, _), _, _ in self.pending])
        for (label, (_, out), expected, tol), result in zip(self.pending, results):
            with self.subTest(label):
                self.assertClose(result[out], expected, tol)

    def rand(self, *shape, dtype=np.float32):
        return self.rng.standard_normal(shape).astype(dtype)

    def assertClose(self, actual, expected, tol=1e-4):
        self.assertEqual(actual.shape, expected.shape)
        np.testing.assert_allclose(actual, expected, rtol=tol, atol=tol * max(1.0, float(np.abs(expected).max())))

    def test_conv_2d_layouts_padding_strides_and_activations(self):
        cases = [  # (input h, w, c), (out c, k), stride, dilation, padding, activation, float16 kernel
            ((9, 8, 3), (4, 3), 2, 1, SAME, NONE, False),   # odd pixel of SAME padding goes after
            ((8, 8, 5), (6, 1), 1, 1, VALID, RELU, False),
            ((10, 7, 4), (3, 3), 1, 2, SAME, RELU6, False),
            ((7, 9, 2), (5, 5), 2, 1, VALID, NONE, True),   # weights through DEQUANTIZE
            ((96, 96, 2), (3, 3), 2, 1, SAME, NONE, False),  # 96 -> 48: nothing before, one after
        ]
        for (h, w, c), (oc, k), stride, dil, padding, act, half in cases:
            x, kernel, bias = self.rand(1, h, w, c), self.rand(oc, k, k, c), self.rand(oc)
            if half:
                kernel = kernel.astype(np.float16)
            expected = np_conv(x, kernel.astype(np.float32), bias, stride, dil, padding)
            expected = {NONE: expected, RELU: np.maximum(expected, 0), RELU6: relu6(expected)}[act]
            m = self.model()
            w_index = m.dequantized(kernel) if half else m.const(kernel)
            built = m.build("CONV_2D", [m.input(x), w_index, m.const(bias)], expected.shape,
                            Options(s0=padding, s1=stride, s2=stride, s3=act, s4=dil, s5=dil))
            self.expect(f"conv {h}x{w} k{k} s{stride} d{dil} pad{padding} act{act} f16={half}", built, expected)
        self.check()

    def test_depthwise_conv_groups_and_multiplier(self):
        for (h, w, c), k, mult, stride, padding in [((9, 9, 4), 3, 1, 2, SAME), ((8, 6, 3), 5, 2, 1, SAME),
                                                    ((7, 7, 6), 3, 1, 1, VALID)]:
            x, kernel, bias = self.rand(1, h, w, c), self.rand(1, k, k, c * mult), self.rand(c * mult)
            expected = np_conv(x, kernel, bias, stride, 1, padding, depthwise=True)
            m = self.model()
            built = m.build("DEPTHWISE_CONV_2D", [m.input(x), m.const(kernel), m.const(bias)], expected.shape,
                            Options(s0=padding, s1=stride, s2=stride, s3=mult))
            self.expect(f"depthwise c{c} k{k} x{mult} s{stride}", built, expected)
        self.check()

    def test_pools_with_same_padding_ignore_the_padding(self):
        for kind, reduce in (("MAX_POOL_2D", np.nanmax), ("AVERAGE_POOL_2D", np.nanmean)):
            for k, stride, padding in ((3, 2, SAME), (2, 2, VALID), (16, 16, VALID)):
                x = self.rand(1, 16, 16, 3)
                expected = np_pool(x, k, stride, padding, reduce)
                m = self.model()
                built = m.build(kind, [m.input(x)], expected.shape, Options(s0=padding, s1=stride, s2=stride, s3=k, s4=k))
                self.expect(f"{kind} k{k} s{stride}", built, expected)
        self.check()

    def test_elementwise_and_activations(self):
        x, y = self.rand(1, 5, 6, 4), self.rand(1, 5, 6, 4)
        alpha, channel = self.rand(1, 1, 4), self.rand(4)
        cases = [
            ("PRELU", [x], [alpha], np.where(x > 0, x, x * alpha), None),
            ("ADD", [x, y], [], np.maximum(x + y, 0), Options(s0=RELU)),
            ("SUB", [x], [channel], x - channel, None),
            ("MUL", [x], [channel], relu6(x * channel), Options(s0=RELU6)),
            ("RELU", [x], [], np.maximum(x, 0), None),
            ("ABS", [x], [], np.abs(x), None),
            ("LOGISTIC", [x], [], 1 / (1 + np.exp(-x)), None),
            ("HARD_SWISH", [x * 4], [], x * 4 * relu6(x * 4 + 3) / 6, None),
        ]
        for kind, activations, constants, expected, options in cases:
            m = self.model()
            inputs = [m.input(a) for a in activations] + [m.const(c) for c in constants]
            self.expect(kind, m.build(kind, inputs, expected.shape, options), expected)
        self.check()

    def test_shape_operators_see_the_nhwc_order(self):
        x = self.rand(1, 3, 4, 5)
        paddings = np.array([[0, 0], [0, 0], [0, 0], [0, 3]], np.int32)
        begin, end, strides = (np.array(v, np.int32) for v in ([0, 1, 0, 1], [1, 3, 4, 5], [1, 1, 2, 2]))
        cases = [
            ("RESHAPE", [], x.reshape(1, 12, 5), None),
            ("PAD", [paddings], np.pad(x, paddings), None),
            ("STRIDED_SLICE", [begin, end, strides], x[:, 1:3, 0:4:2, 1:5:2], Options()),
            ("STRIDED_SLICE", [begin, end, strides], x[0:1, 1, 0:4:2, 1:5:2], Options(s4=0b0010)),  # drops H
            ("CONCATENATION", [], np.concatenate([x, x * 2], axis=3), Options(s0=-1)),
        ]
        for kind, constants, expected, options in cases:
            m = self.model()
            inputs = [m.input(x)] + [m.const(c) for c in constants]
            if kind == "CONCATENATION":
                inputs.append(m.input(x * 2))
            self.expect(f"{kind} {expected.shape}", m.build(kind, inputs, expected.shape, options), expected)
        self.check()

    def test_resize_bilinear_coordinate_modes(self):
        x = self.rand(1, 5, 7, 2)
        for oh, ow, half_pixel, align in ((10, 14, 1, 0), (3, 4, 1, 0), (9, 13, 0, 1), (8, 8, 0, 0)):
            expected = np_resize_bilinear(x, oh, ow, half_pixel, align)
            m = self.model()
            built = m.build("RESIZE_BILINEAR", [m.input(x), m.const(np.array([oh, ow], np.int32))],
                            expected.shape, Options(s2=align, s3=half_pixel))
            self.expect(f"resize {oh}x{ow} half_pixel={half_pixel} align={align}", built, expected)
        self.check()

    def test_transpose_conv_bias_with_raw_struct_options(self):
        for (h, w), k, stride, padding in (((6, 5), 2, 2, 1), ((4, 4), 3, 2, 1), ((4, 3), 3, 2, 2)):
            x, kernel, bias = self.rand(1, h, w, 4), self.rand(3, k, k, 4), self.rand(3)
            expected = np_transpose_conv(x, kernel, bias, stride, padding)
            m = self.model()
            built = m.build("Convolution2DTransposeBias", [m.input(x), m.const(kernel), m.const(bias)],
                            expected.shape, custom=struct.pack("<iii", padding, stride, stride))
            self.expect(f"transpose conv k{k} padding {padding}", built, expected)
        self.check()

    def test_landmarks_to_transform_matrix(self):
        points = self.rand(1, 30, 3) * 20 + 24
        subset = [3, 4, 5, 9, 12, 20, 21, 29]
        for left, right, target in ((3, 9, 0.0), (20, 4, 0.0), (5, 12, 0.3)):
            options = flexbuffers.Dumps({"left_rotation_idx": left, "right_rotation_idx": right,
                                         "subset_idxs": subset, "output_width": 16, "output_height": 16,
                                         "scale_x": 1.5, "scale_y": 1.5, "target_rotation_radians": target})
            expected = np_landmarks_to_matrix(points, left, right, subset, 16, 16, 1.5, target)
            m = self.model()
            built = m.build("Landmarks2TransformMatrix", [m.input(points)], (1, 4, 4), custom=bytes(options), version=2)
            self.expect(f"matrix {left}->{right} target {target}", built, expected)
        self.check()

    def test_transform_tensor_bilinear_is_zero_outside_the_map(self):
        x = self.rand(1, 12, 10, 3)
        for angle, scale, shift in ((0.0, 1.0, (1.0, 2.0)), (0.4, 0.7, (3.0, -1.0)), (-1.0, 1.3, (-4.0, 6.0))):
            c, s = math.cos(angle) * scale, math.sin(angle) * scale
            matrix = np.array([[[c, -s, 0, shift[0]], [s, c, 0, shift[1]], [0, 0, 1, 0], [0, 0, 0, 1]]], np.float32)
            expected = np_transform_bilinear(x, matrix, 8, 8)
            m = self.model()
            built = m.build("TransformTensorBilinear", [m.input(x), m.input(matrix)], (1, 8, 8, 3),
                            custom=bytes(flexbuffers.Dumps({"output_height": 8, "output_width": 8})), version=2)
            self.expect(f"sample angle {angle} scale {scale}", built, expected, tol=1e-3)
        self.assertTrue((self.pending[-1][2] == 0).any(), "the last case must reach outside the map")
        self.check()

    def test_transform_landmarks(self):
        points, matrix = self.rand(1, 7, 2) * 10, self.rand(1, 4, 4)
        m = self.model()
        built = m.build("TransformLandmarks", [m.input(points), m.input(matrix)], (1, 7, 2), custom=b"", version=2)
        self.expect("transform landmarks", built, points @ matrix[0, :2, :2].T + matrix[0, :2, 3])
        self.check()

    def test_unknown_operators_and_versions_are_refused_by_name(self):
        x = self.rand(1, 4, 4, 2)
        for kind, custom, version, message in (("BUILTIN_99", None, 1, "BUILTIN_99"),
                                               ("MirrorPad3D", b"", 1, "MirrorPad3D"),
                                               ("TransformLandmarks", b"", 1, "version 1")):
            with self.subTest(kind=kind, version=version):
                m = self.model()
                with self.assertRaisesRegex(ConversionError, message):
                    m.build(kind, [m.input(x)], x.shape, custom=custom, version=version)


if __name__ == "__main__":
    import testmain
    testmain.main()
