#!/usr/bin/python3
"""The TFLite reader on the pinned networks, and on damaged files, which must end in TFLiteError."""
import os
import struct
import sys
import unittest
from collections import Counter

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path[:0] = [HERE, os.path.join(HERE, "..", "..", "tools", "models")]
sys.dont_write_bytecode = True

import networks_cache  # noqa: E402
from tflite_reader import TFLiteError, read_model  # noqa: E402

NETWORKS = networks_cache.cached_networks()


@unittest.skipUnless(NETWORKS, "the npm tarballs are not cached; run tools/fetch-models.py once")
class TFLiteReader(unittest.TestCase):
    def test_reads_the_pinned_networks(self):
        expected = {  # file: (operators, input name and shape, output names, custom operators)
            "face_landmark_with_attention.tflite": (712, ("input_1", (1, 192, 192, 3)), 7,
                                                    {"Landmarks2TransformMatrix": 3, "TransformTensorBilinear": 3,
                                                     "TransformLandmarks": 5}),
            "face_detection_short_range.tflite": (164, ("input", (1, 128, 128, 3)), 2, {}),
            "face_detection_full_range.tflite": (354, ("input", (1, 192, 192, 3)), 2, {}),
            "selfie_segmentation.tflite": (246, ("input_1", (1, 256, 256, 3)), 1, {"Convolution2DTransposeBias": 1}),
            "MobileFaceNet.tflite": (230, ("input", (2, 112, 112, 3)), 1, {}),
        }
        self.assertEqual(sorted(NETWORKS), sorted(expected))
        for name, (ops, (input_name, input_shape), outputs, custom) in expected.items():
            with self.subTest(name):
                model = read_model(NETWORKS[name])
                self.assertEqual(len(model.operators), ops)
                self.assertEqual([(model.tensors[i].name, model.tensors[i].shape) for i in model.inputs],
                                 [(input_name, input_shape)])
                self.assertEqual(len(model.outputs), outputs)
                self.assertEqual(dict(Counter(o.custom_name for o in model.operators if o.code == "CUSTOM")), custom)

    def test_float16_weights_and_custom_option_bytes_come_through(self):
        model = read_model(NETWORKS["selfie_segmentation.tflite"])
        halves = [t for t in model.tensors if t.data is not None and t.data.dtype.name == "float16"]
        self.assertGreater(len(halves), 100)
        transpose = next(o for o in model.operators if o.code == "CUSTOM")
        self.assertEqual(struct.unpack("<iii", transpose.custom_options), (1, 2, 2))

    def test_damaged_files_end_in_the_readers_own_error(self):
        good = NETWORKS["face_detection_short_range.tflite"]
        root = struct.unpack_from("<I", good)[0]
        cases = {
            "empty": b"",
            "not tflite": b"\x00" * 64,
            "truncated header": good[:7],
            "truncated body": good[:len(good) // 2],
            "root beyond the end": struct.pack("<I", len(good) + 8) + good[4:],
            "vtable beyond the end": good[:root] + struct.pack("<i", -len(good)) + good[root + 4:],
        }
        for label, data in cases.items():
            with self.subTest(label):
                with self.assertRaises(TFLiteError):
                    read_model(data)


if __name__ == "__main__":
    import testmain
    testmain.main()
