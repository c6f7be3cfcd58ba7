#!/usr/bin/env python3
"""Regenerates the golden-screen models in tests/screen/model from a test run.

Runs the screen model test with AGE_SCREEN_MODEL_OUT pointing at the model
folder, so every scene writes its cell dump there instead of comparing. Look
at the result with git diff (and tools/screen_model_diff.py) before
committing it. The test program is the asan-ubsan preset's unless another is
named (cmake --preset asan-ubsan && cmake --build build-asan-ubsan --target
screen_model_test builds it).

    tools/screen_model_update.py [path/to/screen_model_test]
"""
import os
import pathlib
import subprocess
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
MODEL_DIR = ROOT / "tests" / "screen" / "model"
DEFAULT_TEST = ROOT / "build-asan-ubsan" / "tests" / "screen" / "screen_model_test"


def main() -> int:
    test = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else DEFAULT_TEST
    if not test.exists():
        print(f"no test program at {test}; build screen_model_test first", file=sys.stderr)
        return 1
    MODEL_DIR.mkdir(parents=True, exist_ok=True)
    env = dict(os.environ, AGE_SCREEN_MODEL_OUT=str(MODEL_DIR))
    run = subprocess.run([str(test), "--gtest_filter=screen_model_test.*"], env=env, check=False)
    if run.returncode != 0:
        print("the model scenes failed to run", file=sys.stderr)
        return run.returncode
    for model in sorted(MODEL_DIR.glob("*.txt")):
        print(f"wrote {model.relative_to(ROOT)}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
