"""Runs a test module's unittest cases; exits 77 (CTest's skip code here) when every case skipped."""
import sys
import unittest


def main():
    program = unittest.main(exit=False, verbosity=2)
    result = program.result
    if not result.wasSuccessful():
        sys.exit(1)
    if result.testsRun and len(result.skipped) == result.testsRun:
        for _, reason in result.skipped[:1]:
            print(f"skipped: {reason}")
        sys.exit(77)
    sys.exit(0)
