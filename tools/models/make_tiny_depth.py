#!/usr/bin/python3
"""Writes a tiny ONNX model with the depth model's contract, for tests.

Input "image": float 1x3x392x518 (normalised RGB). Output "depth": float 1x1x196x259.
The model has no trained weights: it takes a fixed weighted sum of the three channels
(a 1x1 convolution with weights 0.299, 0.587, 0.114 and bias 0.5) and averages 2x2 blocks,
so its output can be checked by hand.

Options make variants for the loader's tests: other input/output names (as exported real
models name them) and more output channels (a model that breaks the contract).

Needs Debian's python3-onnx. Usage:
    make_tiny_depth.py OUTPUT.onnx [--input NAME] [--output-name NAME] [--channels N]
"""
import argparse

import onnx
from onnx import TensorProto, helper


def build(input_name, output_name, channels):
    mix = [0.299, 0.587, 0.114]
    weights = helper.make_tensor("mix_w", TensorProto.FLOAT, [channels, 3, 1, 1], mix * channels)
    bias = helper.make_tensor("mix_b", TensorProto.FLOAT, [channels], [0.5] * channels)
    nodes = [
        helper.make_node("Conv", [input_name, "mix_w", "mix_b"], ["mixed"], kernel_shape=[1, 1]),
        helper.make_node("AveragePool", ["mixed"], [output_name], kernel_shape=[2, 2], strides=[2, 2]),
    ]
    graph = helper.make_graph(
        nodes,
        "tiny_depth",
        [helper.make_tensor_value_info(input_name, TensorProto.FLOAT, [1, 3, 392, 518])],
        [helper.make_tensor_value_info(output_name, TensorProto.FLOAT, [1, channels, 196, 259])],
        initializer=[weights, bias],
    )
    model = helper.make_model(graph, producer_name="kiplo-tools", opset_imports=[helper.make_opsetid("", 11)])
    model.ir_version = 7
    onnx.checker.check_model(model)
    return model


if __name__ == "__main__":
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("output")
    parser.add_argument("--input", default="image")
    parser.add_argument("--output-name", default="depth")
    parser.add_argument("--channels", type=int, default=1)
    args = parser.parse_args()
    onnx.save(build(args.input, args.output_name, args.channels), args.output)
