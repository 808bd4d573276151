"""The answers of `cqcut serve` byte for byte against `cqcut solve` of the
same task file: every example task in every format, with and without the
quality options.

    same_as_cli_test.py --cqcut PATH --tasks examples/tasks [unittest options]
"""

import argparse
import glob
import os
import sys
import unittest

from server_process import JSON, CqcutServer, run_program

CQCUT = None
TASKS = None


def run_cli(args, stdin=b"", cwd=None):
    return run_program(CQCUT, args, stdin, cwd)


class SameAsCommandLine(unittest.TestCase):
    """The answers are the bytes `cqcut solve` prints for the same task file."""

    VARIANTS = [
        # (query, Accept, options of cqcut solve)
        ("", None, ["--format", "json"]),
        ("&bound=1", None, ["--format", "json", "--bound"]),
        ("&engine=library", None, ["--format", "json", "--engine", "library"]),
        ("", "text/csv", ["--format", "csv"]),
        ("&bound=1", "text/csv", ["--format", "csv", "--bound"]),
        ("", "image/svg+xml", ["--svg", "-"]),
        ("&format=text", None, []),
    ]

    def test_every_example_task_in_every_format(self):
        files = sorted(os.path.basename(f) for f in glob.glob(os.path.join(TASKS, "*.json")))
        self.assertGreaterEqual(len(files), 3)
        with CqcutServer(CQCUT, "--workers", 2) as s:
            for name in files:
                with open(os.path.join(TASKS, name), "rb") as f:
                    body = f.read()
                for query, accept, options in self.VARIANTS:
                    with self.subTest(task=name, query=query, accept=accept):
                        status, out, err = run_cli(["solve", *options, name], cwd=TASKS)
                        self.assertEqual(status, 0, err)
                        headers = dict(JSON)
                        if accept:
                            headers["Accept"] = accept
                        code, h, data = s.request("POST", "/api/v1/solve?name=" + name + query, body, headers)
                        self.assertEqual(code, 200, data)
                        self.assertEqual(data, out)
                        if accept:
                            self.assertTrue(h["content-type"].startswith(accept), h)

    def test_standard_input_is_the_unnamed_request(self):
        with open(os.path.join(TASKS, "shelf.json"), "rb") as f:
            body = f.read()
        status, out, _ = run_cli(["solve", "--format", "json", "-"], stdin=body)
        self.assertEqual(status, 0)
        with CqcutServer(CQCUT, "--workers", 1) as s:
            code, headers, data = s.request("POST", "/api/v1/solve", body, JSON)
            self.assertEqual((code, data), (200, out))
            self.assertEqual(headers["content-type"], "application/json")



def main():
    global CQCUT, TASKS
    parser = argparse.ArgumentParser()
    parser.add_argument("--cqcut", required=True)
    parser.add_argument("--tasks", required=True)
    args, rest = parser.parse_known_args()
    CQCUT, TASKS = os.path.abspath(args.cqcut), os.path.abspath(args.tasks)
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)


if __name__ == "__main__":
    main()
