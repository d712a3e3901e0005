#!/usr/bin/python3
"""Writes a tiny ONNX model, y = 2 * x + 1 over a float tensor "x" of shape [1, 4].

Used to prove that the ONNX Runtime the build links against can load and run
a model. Needs Debian's python3-onnx (run it with /usr/bin/python3).
"""
import sys

import onnx
from onnx import TensorProto, helper


def build_model():
    x = helper.make_tensor_value_info("x", TensorProto.FLOAT, [1, 4])
    y = helper.make_tensor_value_info("y", TensorProto.FLOAT, [1, 4])
    two = helper.make_tensor("two", TensorProto.FLOAT, [1], [2.0])
    one = helper.make_tensor("one", TensorProto.FLOAT, [1], [1.0])
    nodes = [
        helper.make_node("Mul", ["x", "two"], ["scaled"]),
        helper.make_node("Add", ["scaled", "one"], ["y"]),
    ]
    graph = helper.make_graph(nodes, "tiny", [x], [y], initializer=[two, one])
    model = helper.make_model(graph, opset_imports=[helper.make_opsetid("", 13)])
    model.ir_version = 8
    onnx.checker.check_model(model)
    return model


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: make_tiny_model.py OUTPUT.onnx")
    onnx.save(build_model(), sys.argv[1])
