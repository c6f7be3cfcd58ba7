#!/usr/bin/env python3
"""Regenerates the golden-screen models in tests/screen/model from a test run.

Runs the golden-screen test programs with AGE_SCREEN_MODEL_OUT pointing at the
model folder, so every page they compare is written there instead: the text
output scenes (screen_model_test) and the program's own pages
(program_screens_test). Look at the result with git diff (and
tools/screen_model_diff.py) before committing it. The test programs are the
asan-ubsan preset's unless others are named (cmake --preset asan-ubsan &&
cmake --build build-asan-ubsan --target screen_model_test
program_screens_test builds them).

    tools/screen_model_update.py [path/to/test_program...]
"""
import os
import pathlib
import subprocess
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
MODEL_DIR = ROOT / "tests" / "screen" / "model"
BUILD = ROOT / "build-asan-ubsan" / "tests"
DEFAULT_TESTS = [BUILD / "screen" / "screen_model_test", BUILD / "program" / "program_screens_test"]


def main() -> int:
    tests = [pathlib.Path(arg) for arg in sys.argv[1:]] or DEFAULT_TESTS
    missing = [test for test in tests if not test.exists()]
    if missing:
        for test in missing:
            print(f"no test program at {test}; build {test.name} first", file=sys.stderr)
        return 1
    MODEL_DIR.mkdir(parents=True, exist_ok=True)
    env = dict(os.environ, AGE_SCREEN_MODEL_OUT=str(MODEL_DIR))
    for test in tests:
        run = subprocess.run([str(test)], env=env, check=False, stdout=subprocess.DEVNULL)
        if run.returncode != 0:
            print(f"{test.name}: the golden screens failed to run", file=sys.stderr)
            return run.returncode
    for model in sorted(MODEL_DIR.glob("*.txt")):
        print(f"wrote {model.relative_to(ROOT)}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
