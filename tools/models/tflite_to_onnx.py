"""Converts a TFLite model, as read by tflite_reader, into nodes of an ONNX graph.

Activations of rank 4 are kept in NCHW order inside the ONNX graph (TFLite keeps NHWC):
kernels, biases, per-channel constants and axis arguments are permuted once here, and only
operators that depend on the memory order (RESHAPE, STRIDED_SLICE) see the NHWC order again.
Every operator without a rule below is refused by name, so nothing unknown is converted.
"""
import math
import struct

import numpy as np
from flatbuffers import flexbuffers

NHWC_TO_NCHW = (0, 3, 1, 2)
NCHW_TO_NHWC = (0, 2, 3, 1)
NCHW_AXIS = {0: 0, 1: 2, 2: 3, 3: 1}  # NHWC axis -> NCHW axis

# Custom operators and the one version of each whose definition is implemented here.
CUSTOM_VERSIONS = {
    "Convolution2DTransposeBias": 1,
    "Landmarks2TransformMatrix": 2,
    "TransformTensorBilinear": 2,
    "TransformLandmarks": 2,
}

INT64_MAX = (1 << 63) - 1


class ConversionError(Exception):
    """The model uses an operator, option or layout the converter does not handle."""


def same_padding(size, kernel, stride, dilation=1):
    """TensorFlow's SAME padding along one axis: the odd pixel goes after, not before."""
    out = -(-size // stride)
    total = max((out - 1) * stride + (kernel - 1) * dilation + 1 - size, 0)
    return total // 2, total - total // 2


class Converter:
    def __init__(self, model, graph, inputs, batch=None):
        """inputs maps a TFLite input tensor index to the ONNX value that feeds it (NCHW when
        of rank 4). batch, when given, replaces the batch size of every activation."""
        self.model = model
        self.g = graph
        self.batch = batch
        self.values = dict(inputs)
        self.consts = {t.index: t.data for t in model.tensors if t.data is not None}
        for index in model.inputs:
            if index not in self.values:
                raise ConversionError(f"input {model.tensors[index].name} is not fed")

    def run(self):
        for op in self.model.operators:
            handler = HANDLERS.get(op.kind)
            if handler is None:
                raise ConversionError(f"unknown operator {op.kind!r}: no conversion rule")
            if op.code == "CUSTOM" and op.version != CUSTOM_VERSIONS[op.kind]:
                raise ConversionError(f"unknown operator {op.kind!r} version {op.version}")
            handler(self, op)
        return self

    # --- tensors -------------------------------------------------------------------------
    def shape(self, index):
        t = self.model.tensors[index]
        shape = list(t.shape)
        if self.batch is not None and index not in self.consts and shape:
            shape[0] = self.batch
        return shape

    def rank(self, index):
        return len(self.model.tensors[index].shape)

    def const(self, index, what):
        if index not in self.consts:
            raise ConversionError(f"{what} ({self.model.tensors[index].name}) is not a constant")
        return self.consts[index]

    def value(self, index, rank=None):
        """The ONNX value of a tensor; a constant is laid out for an operand of the given rank."""
        if index in self.values:
            return self.values[index]
        if index not in self.consts:
            raise ConversionError(f"tensor {self.model.tensors[index].name} is used before it is made")
        data = self.consts[index].astype(np.float32) if self.consts[index].dtype == np.float16 else self.consts[index]
        if rank == 4:
            data = data.reshape((1,) * (4 - data.ndim) + data.shape).transpose(NHWC_TO_NCHW)
        return self.g.const(data, data.dtype, "w")

    def nhwc(self, index):
        """The tensor's value in TFLite's own memory order."""
        v = self.value(index)
        return self.g.transpose(v, NCHW_TO_NHWC) if self.rank(index) == 4 else v

    def set(self, index, name):
        self.values[index] = name

    def set_from_nhwc(self, index, name):
        self.set(index, self.g.transpose(name, NHWC_TO_NCHW) if self.rank(index) == 4 else name)

    def activation(self, name, code):
        g = self.g
        if code == 0:
            return name
        if code == 1:
            return g.op("Relu", name)
        if code == 2:
            return g.op("Clip", name, g.const(-1.0), g.const(1.0))
        if code == 3:
            return g.op("Clip", name, g.const(0.0), g.const(6.0))
        if code == 4:
            return g.op("Tanh", name)
        raise ConversionError(f"fused activation {code} is not supported")


def _options(op, slot, fmt="<i", default=0):
    return default if op.options is None else op.options.scalar(slot, fmt, default)


def flex_options(op):
    try:
        options = flexbuffers.Loads(op.custom_options or b"")
    except Exception as e:  # flexbuffers raises whatever its parsing meets
        raise ConversionError(f"{op.kind}: unreadable options ({e})") from e
    if not isinstance(options, dict):
        raise ConversionError(f"{op.kind}: options are not a map")
    return options


def _spatial_pads(c, x_index, kernel, strides, dilations, padding):
    if padding == 1:  # VALID
        return [0, 0, 0, 0]
    if padding != 0:
        raise ConversionError(f"padding {padding} is not supported")
    _, h, w, _ = c.shape(x_index)
    top, bottom = same_padding(h, kernel[0], strides[0], dilations[0])
    left, right = same_padding(w, kernel[1], strides[1], dilations[1])
    return [top, left, bottom, right]


def conv_2d(c, op):
    x, w, b = (op.inputs + [-1])[:3]
    kernel = c.const(w, "CONV_2D kernel").astype(np.float32)  # O, H, W, I
    strides = [_options(op, 2), _options(op, 1)]
    dilations = [_options(op, 5, default=1), _options(op, 4, default=1)]
    pads = _spatial_pads(c, x, kernel.shape[1:3], strides, dilations, _options(op, 0, "<b"))
    channels = c.shape(x)[3]
    if channels % kernel.shape[3]:
        raise ConversionError("CONV_2D input channels do not divide into kernel groups")
    inputs = [c.value(x), c.g.const(kernel.transpose(0, 3, 1, 2), hint="kernel")]
    if b >= 0:
        inputs.append(c.g.const(c.const(b, "CONV_2D bias").astype(np.float32), hint="bias"))
    y = c.g.op("Conv", *inputs, strides=strides, dilations=dilations, pads=pads,
               group=channels // kernel.shape[3], kernel_shape=list(kernel.shape[1:3]))
    c.set(op.outputs[0], c.activation(y, _options(op, 3, "<b")))


def depthwise_conv_2d(c, op):
    x, w, b = (op.inputs + [-1])[:3]
    kernel = c.const(w, "DEPTHWISE_CONV_2D kernel").astype(np.float32)  # 1, H, W, C*m
    strides = [_options(op, 2), _options(op, 1)]
    dilations = [_options(op, 6, default=1), _options(op, 5, default=1)]
    pads = _spatial_pads(c, x, kernel.shape[1:3], strides, dilations, _options(op, 0, "<b"))
    channels = c.shape(x)[3]
    if kernel.shape[0] != 1 or kernel.shape[3] % channels:
        raise ConversionError("DEPTHWISE_CONV_2D kernel does not match its input channels")
    inputs = [c.value(x), c.g.const(kernel.transpose(3, 0, 1, 2), hint="kernel")]
    if b >= 0:
        inputs.append(c.g.const(c.const(b, "DEPTHWISE_CONV_2D bias").astype(np.float32), hint="bias"))
    y = c.g.op("Conv", *inputs, strides=strides, dilations=dilations, pads=pads,
               group=channels, kernel_shape=list(kernel.shape[1:3]))
    c.set(op.outputs[0], c.activation(y, _options(op, 4, "<b")))


def _pool(onnx_type):
    def convert(c, op):
        x = op.inputs[0]
        kernel = [_options(op, 4), _options(op, 3)]
        strides = [_options(op, 2), _options(op, 1)]
        pads = _spatial_pads(c, x, kernel, strides, [1, 1], _options(op, 0, "<b"))
        # Padding never counts: TFLite averages over the pixels inside the map only.
        attrs = {"count_include_pad": 0} if onnx_type == "AveragePool" else {}
        y = c.g.op(onnx_type, c.value(x), kernel_shape=kernel, strides=strides, pads=pads, **attrs)
        c.set(op.outputs[0], c.activation(y, _options(op, 5, "<b")))
    return convert


def _binary(onnx_type):
    def convert(c, op):
        rank = c.rank(op.outputs[0])
        a, b = (c.value(i, rank) for i in op.inputs[:2])
        for i in op.inputs[:2]:
            if i not in c.consts and c.rank(i) != rank:
                raise ConversionError(f"{op.kind}: operands of different rank")
        y = c.g.op(onnx_type, a, b)
        c.set(op.outputs[0], c.activation(y, _options(op, 0, "<b")))
    return convert


def _unary(onnx_type):
    def convert(c, op):
        c.set(op.outputs[0], c.g.op(onnx_type, c.value(op.inputs[0])))
    return convert


def relu6(c, op):
    c.set(op.outputs[0], c.activation(c.value(op.inputs[0]), 3))


def prelu(c, op):
    x, alpha = op.inputs[:2]
    c.const(alpha, "PRELU alpha")
    c.set(op.outputs[0], c.g.op("PRelu", c.value(x), c.value(alpha, c.rank(op.outputs[0]))))


def dequantize(c, op):
    data = c.const(op.inputs[0], "DEQUANTIZE input")
    if data.dtype != np.float16:
        raise ConversionError("DEQUANTIZE of quantised integers is not supported")
    c.consts[op.outputs[0]] = data.astype(np.float32)


def reshape(c, op):
    shape = c.shape(op.outputs[0])
    c.set_from_nhwc(op.outputs[0], c.g.reshape(c.nhwc(op.inputs[0]), shape))


def pad(c, op):
    x, paddings = op.inputs[:2]
    p = c.const(paddings, "PAD paddings").astype(np.int64)
    if p.shape != (c.rank(x), 2) or (p < 0).any():
        raise ConversionError("PAD paddings do not match the input")
    if c.rank(x) == 4:
        p = p[list(NHWC_TO_NCHW)]
    c.set(op.outputs[0], c.g.op("Pad", c.value(x), c.g.ints(list(p[:, 0]) + list(p[:, 1]))))


def concatenation(c, op):
    rank = c.rank(op.outputs[0])
    axis = _options(op, 0)
    axis = axis + rank if axis < 0 else axis
    if not 0 <= axis < rank:
        raise ConversionError(f"CONCATENATION axis {axis} out of range")
    if rank == 4:
        axis = NCHW_AXIS[axis]
    y = c.g.op("Concat", *(c.value(i, rank) for i in op.inputs), axis=axis)
    c.set(op.outputs[0], c.activation(y, _options(op, 1, "<b")))


def strided_slice(c, op):
    x, begin, end, strides = op.inputs[:4]
    begin, end, strides = (c.const(i, "STRIDED_SLICE argument").astype(np.int64) for i in (begin, end, strides))
    begin_mask, end_mask, ellipsis, new_axis, shrink = (_options(op, s) for s in range(5))
    if ellipsis or new_axis or _options(op, 5, "<b"):
        raise ConversionError("STRIDED_SLICE with ellipsis, new axes or offsets is not supported")
    rank = c.rank(x)
    if not (len(begin) == len(end) == len(strides) == rank) or (strides == 0).any():
        raise ConversionError("STRIDED_SLICE arguments do not match the input")
    starts, ends = [], []
    for axis in range(rank):
        forward = strides[axis] > 0
        s = begin[axis] if not begin_mask >> axis & 1 else (0 if forward else -1)
        if shrink >> axis & 1:
            e = s + 1 if s != -1 else INT64_MAX
            strides[axis] = 1
        elif end_mask >> axis & 1:
            e = INT64_MAX if forward else -INT64_MAX
        else:
            e = end[axis]
        starts.append(int(s))
        ends.append(int(e))
    g = c.g
    y = g.op("Slice", c.nhwc(x), g.ints(starts), g.ints(ends), g.ints(list(range(rank))), g.ints(list(strides)))
    c.set_from_nhwc(op.outputs[0], g.reshape(y, c.shape(op.outputs[0])))


def resize_bilinear(c, op):
    x, size = op.inputs[:2]
    h, w = (int(v) for v in c.const(size, "RESIZE_BILINEAR size"))
    align_corners, half_pixel = _options(op, 2, "<b"), _options(op, 3, "<b")
    mode = "align_corners" if align_corners else "half_pixel" if half_pixel else "asymmetric"
    n, _, _, ch = c.shape(x)
    y = c.g.op("Resize", c.value(x), "", "", c.g.ints([n, ch, h, w]), mode="linear",
               coordinate_transformation_mode=mode)
    c.set(op.outputs[0], y)


def transpose_conv_bias(c, op):
    """Stride-s transposed convolution plus bias; its options are a raw struct of three int32:
    padding (1 = SAME, 2 = VALID), stride_w, stride_h."""
    x, w, b = op.inputs[:3]
    raw = op.custom_options or b""
    if len(raw) != 12:
        raise ConversionError(f"{op.kind}: options of {len(raw)} bytes, expected 12")
    padding, stride_w, stride_h = struct.unpack("<iii", raw)
    kernel = c.const(w, f"{op.kind} kernel").astype(np.float32)  # O, H, W, I
    _, h_in, w_in, _ = c.shape(x)
    _, h_out, w_out, _ = c.shape(op.outputs[0])
    pads = [0, 0, 0, 0]
    if padding == 1:
        total_h = (h_in - 1) * stride_h + kernel.shape[1] - h_out
        total_w = (w_in - 1) * stride_w + kernel.shape[2] - w_out
        if total_h < 0 or total_w < 0:
            raise ConversionError(f"{op.kind}: kernel smaller than its stride")
        pads = [total_h // 2, total_w // 2, total_h - total_h // 2, total_w - total_w // 2]
    elif padding != 2:
        raise ConversionError(f"{op.kind}: padding {padding} is not supported")
    y = c.g.op("ConvTranspose", c.value(x), c.g.const(kernel.transpose(3, 0, 1, 2), hint="kernel"),
               c.g.const(c.const(b, f"{op.kind} bias").astype(np.float32), hint="bias"),
               strides=[stride_h, stride_w], pads=pads, kernel_shape=list(kernel.shape[1:3]))
    c.set(op.outputs[0], y)


def _matrix_entries(g, matrix, indices):
    """Entries of a [1,4,4] matrix (row-major), each as a [1,1] value."""
    flat = g.reshape(matrix, [1, 16])
    return [g.op("Gather", flat, g.ints([i]), axis=1) for i in indices]


def landmarks_to_transform_matrix(c, op):
    """The 4x4 matrix that maps a crop of output_width x output_height (centred, levelled on the
    two reference points, scale_x/scale_y times the subset's bounding box) back onto the grid of
    the landmarks: T(centre) . R(angle) . S(scale . box / size) . T(-size / 2)."""
    o = flex_options(op)
    try:
        left, right = int(o["left_rotation_idx"]), int(o["right_rotation_idx"])
        subset = [int(i) for i in o["subset_idxs"]]
        out_w, out_h = int(o["output_width"]), int(o["output_height"])
        scale_x, scale_y = float(o["scale_x"]), float(o["scale_y"])
        target = float(o.get("target_rotation_radians", 0.0))
    except (KeyError, TypeError, ValueError) as e:
        raise ConversionError(f"{op.kind}: options incomplete ({e})") from e
    shape = c.shape(op.inputs[0])
    count = shape[1] if len(shape) == 3 else 0
    if not subset or any(not 0 <= i < count for i in subset + [left, right]) or out_w <= 0 or out_h <= 0:
        raise ConversionError(f"{op.kind}: options do not fit the landmarks {shape}")
    g = c.g
    points = c.value(op.inputs[0])
    xs = g.op("Gather", points, g.ints([0]), axis=2)  # [1,N,1]
    ys = g.op("Gather", points, g.ints([1]), axis=2)

    def point(values, i):
        return g.reshape(g.op("Gather", values, g.ints([i]), axis=1), [1, 1])

    dx = g.op("Sub", point(xs, right), point(xs, left))
    dy = g.op("Sub", point(ys, right), point(ys, left))
    length = g.op("Sqrt", g.op("Add", g.op("Mul", dx, dx), g.op("Mul", dy, dy)))
    cos_a, sin_a = g.op("Div", dx, length), g.op("Div", dy, length)
    # The crop's angle is the reference line's angle minus the target rotation.
    ct, st = math.cos(target), math.sin(target)
    cos_r = g.op("Add", g.op("Mul", cos_a, g.const(ct)), g.op("Mul", sin_a, g.const(st)))
    sin_r = g.op("Sub", g.op("Mul", sin_a, g.const(ct)), g.op("Mul", cos_a, g.const(st)))
    sx = g.reshape(g.op("Gather", xs, g.ints(subset), axis=1), [1, len(subset)])
    sy = g.reshape(g.op("Gather", ys, g.ints(subset), axis=1), [1, len(subset)])
    # Level the subset (rotate by -angle) and take its box.
    u = g.op("Add", g.op("Mul", sx, cos_r), g.op("Mul", sy, sin_r))
    v = g.op("Sub", g.op("Mul", sy, cos_r), g.op("Mul", sx, sin_r))
    u_max, u_min = g.op("ReduceMax", u, axes=[1]), g.op("ReduceMin", u, axes=[1])
    v_max, v_min = g.op("ReduceMax", v, axes=[1]), g.op("ReduceMin", v, axes=[1])
    half = g.const(0.5)
    mu = g.op("Mul", g.op("Add", u_max, u_min), half)
    mv = g.op("Mul", g.op("Add", v_max, v_min), half)
    cx = g.op("Sub", g.op("Mul", mu, cos_r), g.op("Mul", mv, sin_r))
    cy = g.op("Add", g.op("Mul", mu, sin_r), g.op("Mul", mv, cos_r))
    kx = g.op("Mul", g.op("Sub", u_max, u_min), g.const(scale_x / out_w))
    ky = g.op("Mul", g.op("Sub", v_max, v_min), g.const(scale_y / out_h))
    a, b = g.op("Mul", cos_r, kx), g.op("Neg", g.op("Mul", sin_r, ky))
    d, e = g.op("Mul", sin_r, kx), g.op("Mul", cos_r, ky)
    hw, hh = g.const(-out_w / 2.0), g.const(-out_h / 2.0)
    tx = g.op("Add", cx, g.op("Add", g.op("Mul", a, hw), g.op("Mul", b, hh)))
    ty = g.op("Add", cy, g.op("Add", g.op("Mul", d, hw), g.op("Mul", e, hh)))
    zero, one = g.const(np.zeros((1, 1))), g.const(np.ones((1, 1)))
    entries = [a, b, zero, tx, d, e, zero, ty, zero, zero, one, zero, zero, zero, zero, one]
    c.set(op.outputs[0], g.reshape(g.op("Concat", *entries, axis=1), [1, 4, 4]))


def transform_tensor_bilinear(c, op):
    """Samples the input map at M . (x + 0.5, y + 0.5, 0, 1) - 0.5 for each output pixel,
    bilinear, and 0 wherever that point lies outside [0, W-1] x [0, H-1]."""
    x, matrix = op.inputs[:2]
    _, in_h, in_w, _ = c.shape(x)
    _, out_h, out_w, _ = c.shape(op.outputs[0])
    if in_h < 2 or in_w < 2:
        raise ConversionError(f"{op.kind}: input map too small")
    g = c.g
    m00, m01, m03, m10, m11, m13 = _matrix_entries(g, c.value(matrix), [0, 1, 3, 4, 5, 7])
    gx, gy = np.meshgrid(np.arange(out_w) + 0.5, np.arange(out_h) + 0.5)
    gx = g.const(gx.reshape(1, out_h, out_w))
    gy = g.const(gy.reshape(1, out_h, out_w))
    minus_half = g.const(-0.5)

    def along(k0, k1, k3):
        return g.op("Add", g.op("Add", g.op("Mul", gx, k0), g.op("Mul", gy, k1)), g.op("Add", k3, minus_half))

    tx, ty = along(m00, m01, m03), along(m10, m11, m13)
    zero = g.const(0.0)
    inside = g.op("And",
                  g.op("And", g.op("GreaterOrEqual", tx, zero), g.op("LessOrEqual", tx, g.const(in_w - 1.0))),
                  g.op("And", g.op("GreaterOrEqual", ty, zero), g.op("LessOrEqual", ty, g.const(in_h - 1.0))))
    nx = g.op("Sub", g.op("Mul", tx, g.const(2.0 / (in_w - 1))), g.const(1.0))
    ny = g.op("Sub", g.op("Mul", ty, g.const(2.0 / (in_h - 1))), g.const(1.0))
    grid = g.op("Concat", g.op("Unsqueeze", nx, g.ints([3])), g.op("Unsqueeze", ny, g.ints([3])), axis=3)
    sampled = g.op("GridSample", c.value(x), grid, mode="bilinear", padding_mode="zeros", align_corners=1)
    mask = g.op("Unsqueeze", g.op("Cast", inside, to=1), g.ints([1]))
    c.set(op.outputs[0], g.op("Mul", sampled, mask))


def transform_landmarks(c, op):
    """Maps 2-D (or 3-D, depth kept) points with the top-left 2x2 block and the translation of M."""
    points, matrix = op.inputs[:2]
    shape = c.shape(points)
    if len(shape) != 3 or shape[2] not in (2, 3):
        raise ConversionError(f"{op.kind}: landmarks of shape {shape}")
    g = c.g
    flat = g.reshape(c.value(matrix), [16])
    block = g.transpose(g.reshape(g.gather(flat, [0, 1, 4, 5]), [2, 2]), [1, 0])
    shift = g.gather(flat, [3, 7])
    p = c.value(points)
    xy = g.op("Gather", p, g.ints([0, 1]), axis=2) if shape[2] == 3 else p
    moved = g.op("Add", g.op("MatMul", xy, block), shift)
    if shape[2] == 3:
        moved = g.op("Concat", moved, g.op("Gather", p, g.ints([2]), axis=2), axis=2)
    c.set(op.outputs[0], moved)


HANDLERS = {
    "ADD": _binary("Add"), "SUB": _binary("Sub"), "MUL": _binary("Mul"), "DIV": _binary("Div"),
    "CONV_2D": conv_2d, "DEPTHWISE_CONV_2D": depthwise_conv_2d,
    "MAX_POOL_2D": _pool("MaxPool"), "AVERAGE_POOL_2D": _pool("AveragePool"),
    "RELU": _unary("Relu"), "RELU6": relu6, "LOGISTIC": _unary("Sigmoid"), "TANH": _unary("Tanh"),
    "HARD_SWISH": _unary("HardSwish"), "ABS": _unary("Abs"), "PRELU": prelu,
    "DEQUANTIZE": dequantize, "RESHAPE": reshape, "PAD": pad, "CONCATENATION": concatenation,
    "STRIDED_SLICE": strided_slice, "RESIZE_BILINEAR": resize_bilinear,
    "Convolution2DTransposeBias": transpose_conv_bias,
    "Landmarks2TransformMatrix": landmarks_to_transform_matrix,
    "TransformTensorBilinear": transform_tensor_bilinear,
    "TransformLandmarks": transform_landmarks,
}
