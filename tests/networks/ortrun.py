"""Runs ONNX models through the velmaro-ort-run binary (the project's ONNX Runtime)."""
import os
import subprocess
import tempfile

import numpy as np

RUNNER = os.environ.get("VELMARO_ORT_RUN", "")


def run(model, cases, repeat=1):
    """cases: list of {input name: array}, each optionally with "model.onnx": the bytes of a
    model of its own. Returns (list of {output name: array}, list of ms per run)."""
    if not RUNNER:
        raise RuntimeError("VELMARO_ORT_RUN is not set to the velmaro-ort-run binary")
    with tempfile.TemporaryDirectory() as work:
        for i, case in enumerate(cases):
            folder = os.path.join(work, f"{i:04d}")
            os.mkdir(folder)
            for name, value in case.items():
                if name == "model.onnx":
                    with open(os.path.join(folder, name), "wb") as f:
                        f.write(value)
                    continue
                value = np.ascontiguousarray(value, dtype="<f4")
                value.tofile(os.path.join(folder, name + ".f32"))
                with open(os.path.join(folder, name + ".shape"), "w") as f:
                    f.write(" ".join(str(d) for d in value.shape))
        done = subprocess.run([RUNNER, str(model or "-"), work, str(repeat)], capture_output=True, text=True)
        if done.returncode != 0:
            raise RuntimeError(f"velmaro-ort-run failed: {done.stderr.strip()}")
        times = [float(line.split()[1]) for line in done.stdout.splitlines()]
        results = []
        for i in range(len(cases)):
            folder = os.path.join(work, f"{i:04d}")
            outputs = {}
            for file in sorted(os.listdir(folder)):
                if file.startswith("out.") and file.endswith(".f32"):
                    name = file[4:-4]
                    with open(os.path.join(folder, f"out.{name}.shape")) as f:
                        shape = [int(d) for d in f.read().split()]
                    outputs[name] = np.fromfile(os.path.join(folder, file), dtype="<f4").reshape(shape)
            results.append(outputs)
        return results, times
