"""A small ONNX graph builder: nodes get deterministic names, constants become initializers."""
import numpy as np
import onnx
from onnx import helper, mapping, numpy_helper

OPSET = 16
IR_VERSION = 8


class Graph:
    def __init__(self, prefix=""):
        self.prefix = prefix
        self.nodes = []
        self.initializers = []
        self._count = 0
        self._constants = {}

    def fresh(self, hint):
        self._count += 1
        return f"{self.prefix}{hint}_{self._count}"

    def const(self, value, dtype=np.float32, hint="c"):
        """An initializer holding value; equal small constants are shared."""
        array = np.ascontiguousarray(np.asarray(value, dtype=dtype))
        key = None
        if array.size <= 16:
            key = (array.dtype.str, array.shape, array.tobytes())
            if key in self._constants:
                return self._constants[key]
        name = self.fresh(hint)
        self.initializers.append(numpy_helper.from_array(array, name))
        if key is not None:
            self._constants[key] = name
        return name

    def ints(self, values):
        return self.const(values, np.int64, "i")

    def op(self, op_type, *inputs, outputs=1, out=None, **attrs):
        """Adds one node; returns its output name (or the list of names when outputs > 1)."""
        if out is not None:
            names = [out] if isinstance(out, str) else list(out)
        else:
            names = [self.fresh(op_type.lower()) for _ in range(outputs)]
        self.nodes.append(helper.make_node(op_type, list(inputs), names,
                                           name=self.fresh("n_" + op_type), **attrs))
        return names[0] if len(names) == 1 else names

    # Shorthands used often by the converter and the wrappers.
    def transpose(self, x, perm):
        return self.op("Transpose", x, perm=list(perm))

    def reshape(self, x, shape):
        return self.op("Reshape", x, self.ints(shape))

    def gather(self, x, indices, axis=0):
        return self.op("Gather", x, self.ints(indices), axis=axis)

    def to_model(self, inputs, outputs, name, doc=""):
        """inputs/outputs: lists of (name, elem numpy dtype, shape)."""
        def info(n, dtype, shape):
            return helper.make_tensor_value_info(n, mapping.NP_TYPE_TO_TENSOR_TYPE[np.dtype(dtype)], shape)
        graph = helper.make_graph(self.nodes, name, [info(*i) for i in inputs],
                                  [info(*o) for o in outputs], initializer=self.initializers)
        model = helper.make_model(graph, opset_imports=[helper.make_opsetid("", OPSET)],
                                  producer_name="velmaro-fetch-models", doc_string=doc)
        model.ir_version = IR_VERSION
        onnx.checker.check_model(model)
        return model

