"""Reads a TensorFlow Lite file (a FlatBuffer, schema version 3) into plain Python values.

Only what the converter needs is read: tensors (shape, type, constant data), operators
(code, inputs, outputs, builtin options by field slot, custom option bytes) and the one
subgraph's inputs and outputs. Every offset is bounds-checked, so a damaged or hostile
file ends in TFLiteError and nothing else.
"""
import struct

import numpy as np

SCHEMA_VERSION = 3

# TensorType values of the schema, as numpy types.
TENSOR_TYPES = {
    0: np.float32, 1: np.float16, 2: np.int32, 3: np.uint8, 4: np.int64,
    6: np.bool_, 7: np.int16, 9: np.int8,
}

# Names of the builtin operator codes met so far; the converter refuses any operator it
# has no rule for, named or not.
BUILTIN_NAMES = {
    0: "ADD", 1: "AVERAGE_POOL_2D", 2: "CONCATENATION", 3: "CONV_2D", 4: "DEPTHWISE_CONV_2D",
    6: "DEQUANTIZE", 9: "FULLY_CONNECTED", 11: "L2_NORMALIZATION", 14: "LOGISTIC",
    17: "MAX_POOL_2D", 18: "MUL", 19: "RELU", 21: "RELU6", 22: "RESHAPE",
    23: "RESIZE_BILINEAR", 25: "SOFTMAX", 28: "TANH", 32: "CUSTOM", 34: "PAD", 39: "TRANSPOSE",
    40: "MEAN", 41: "SUB", 42: "DIV", 45: "STRIDED_SLICE", 54: "PRELU", 101: "ABS",
    117: "HARD_SWISH",
}

MAX_TENSOR_ELEMENTS = 1 << 28


class TFLiteError(Exception):
    """The file is not a TFLite model this reader can read."""


class Table:
    """One FlatBuffer table: fields by slot number, every access bounds-checked."""

    def __init__(self, buf, pos):
        self.buf = buf
        self.pos = pos
        vtable = pos - _unpack(buf, "<i", pos)
        self.vtable = vtable
        self.vtable_len = _unpack(buf, "<H", vtable)
        if self.vtable_len < 4 or self.vtable_len % 2:
            raise TFLiteError(f"bad vtable at {vtable}")
        _check_range(buf, vtable, self.vtable_len)

    def _field(self, slot):
        entry = 4 + 2 * slot
        if entry + 2 > self.vtable_len:
            return 0
        return _unpack(self.buf, "<H", self.vtable + entry)

    def scalar(self, slot, fmt, default=0):
        off = self._field(slot)
        return default if off == 0 else _unpack(self.buf, fmt, self.pos + off)

    def _target(self, slot):
        off = self._field(slot)
        if off == 0:
            return None
        at = self.pos + off
        return at + _unpack(self.buf, "<I", at)

    def table(self, slot):
        at = self._target(slot)
        return None if at is None else Table(self.buf, at)

    def _vector(self, slot, item_size):
        at = self._target(slot)
        if at is None:
            return None, 0
        n = _unpack(self.buf, "<I", at)
        _check_range(self.buf, at + 4, n * item_size)
        return at + 4, n

    def string(self, slot):
        start, n = self._vector(slot, 1)
        if start is None:
            return None
        try:
            return bytes(self.buf[start:start + n]).decode("utf-8")
        except UnicodeDecodeError as e:
            raise TFLiteError(f"name is not UTF-8 at {start}") from e

    def bytes(self, slot):
        start, n = self._vector(slot, 1)
        return None if start is None else bytes(self.buf[start:start + n])

    def ints(self, slot, fmt="<i"):
        size = struct.calcsize(fmt)
        start, n = self._vector(slot, size)
        if start is None:
            return []
        return [v[0] for v in struct.iter_unpack(fmt, self.buf[start:start + n * size])]

    def tables(self, slot):
        start, n = self._vector(slot, 4)
        if start is None:
            return []
        return [Table(self.buf, start + 4 * i + _unpack(self.buf, "<I", start + 4 * i))
                for i in range(n)]


def _check_range(buf, start, length):
    if start < 0 or length < 0 or start + length > len(buf):
        raise TFLiteError(f"offset {start}+{length} outside the file ({len(buf)} bytes)")


def _unpack(buf, fmt, at):
    _check_range(buf, at, struct.calcsize(fmt))
    return struct.unpack_from(fmt, buf, at)[0]


class Tensor:
    def __init__(self, index, name, shape, dtype, data):
        self.index = index
        self.name = name
        self.shape = shape
        self.dtype = dtype
        self.data = data  # numpy array for constants, None for activations

    def __repr__(self):
        return f"Tensor({self.index}, {self.name!r}, {self.shape}, {np.dtype(self.dtype).name})"


class Operator:
    def __init__(self, code, custom_name, version, inputs, outputs, options, custom_options):
        self.code = code  # builtin name, or "CUSTOM"
        self.custom_name = custom_name
        self.version = version
        self.inputs = inputs  # tensor indices, -1 for an absent optional input
        self.outputs = outputs
        self.options = options  # Table of the builtin options or None
        self.custom_options = custom_options  # raw bytes or None

    @property
    def kind(self):
        return self.custom_name if self.code == "CUSTOM" else self.code


class Model:
    def __init__(self, tensors, operators, inputs, outputs):
        self.tensors = tensors
        self.operators = operators
        self.inputs = inputs
        self.outputs = outputs


def read_model(data):
    """Parses TFLite bytes into a Model; raises TFLiteError for anything it cannot read."""
    buf = memoryview(bytes(data))
    if len(buf) < 8:
        raise TFLiteError("file too short to be a TFLite model")
    if bytes(buf[4:8]) != b"TFL3":
        raise TFLiteError("not a TFLite model (identifier TFL3 missing)")
    root = Table(buf, _unpack(buf, "<I", 0))
    version = root.scalar(0, "<I")
    if version != SCHEMA_VERSION:
        raise TFLiteError(f"schema version {version} is not {SCHEMA_VERSION}")
    codes = [_operator_code(t) for t in root.tables(1)]
    subgraphs = root.tables(2)
    if len(subgraphs) != 1:
        raise TFLiteError(f"{len(subgraphs)} subgraphs; only one is supported")
    buffers = [b.bytes(0) for b in root.tables(4)]
    graph = subgraphs[0]
    tensors = [_tensor(i, t, buffers) for i, t in enumerate(graph.tables(0))]
    operators = [_operator(o, codes, len(tensors)) for o in graph.tables(3)]
    inputs = _tensor_refs(graph.ints(1), len(tensors))
    outputs = _tensor_refs(graph.ints(2), len(tensors))
    return Model(tensors, operators, inputs, outputs)


def _operator_code(t):
    deprecated = t.scalar(0, "<b")
    code = t.scalar(3, "<i")
    code = max(code, deprecated)
    if code < 0:
        raise TFLiteError(f"operator code {code} is negative")
    name = BUILTIN_NAMES.get(code, f"BUILTIN_{code}")
    return name, (t.string(1) if name == "CUSTOM" else None), t.scalar(2, "<i", 1)


def _tensor(index, t, buffers):
    shape = t.ints(0)
    type_code = t.scalar(1, "<b")
    if type_code not in TENSOR_TYPES:
        raise TFLiteError(f"tensor {index}: unsupported type {type_code}")
    if any(d < 0 for d in shape):
        raise TFLiteError(f"tensor {index}: dynamic shape {shape}")
    count = 1
    for d in shape:
        count *= d
    if count > MAX_TENSOR_ELEMENTS:
        raise TFLiteError(f"tensor {index}: {count} elements is too large")
    dtype = TENSOR_TYPES[type_code]
    buffer_index = t.scalar(2, "<I")
    if buffer_index >= len(buffers):
        raise TFLiteError(f"tensor {index}: buffer {buffer_index} does not exist")
    raw = buffers[buffer_index]
    data = None
    if raw:
        if len(raw) != count * np.dtype(dtype).itemsize:
            raise TFLiteError(f"tensor {index}: {len(raw)} bytes do not fit shape {shape}")
        data = np.frombuffer(raw, dtype=np.dtype(dtype).newbyteorder("<")).astype(dtype).reshape(shape)
    return Tensor(index, t.string(3) or f"t{index}", tuple(shape), dtype, data)


def _tensor_refs(indices, count, optional=False):
    for i in indices:
        if not (0 <= i < count or (optional and i == -1)):
            raise TFLiteError(f"tensor reference {i} out of range")
    return indices


def _operator(o, codes, tensor_count):
    index = o.scalar(0, "<I")
    if index >= len(codes):
        raise TFLiteError(f"operator code {index} does not exist")
    name, custom, version = codes[index]
    return Operator(name, custom, version,
                    _tensor_refs(o.ints(1), tensor_count, optional=True),
                    _tensor_refs(o.ints(2), tensor_count),
                    o.table(4), o.bytes(5))
