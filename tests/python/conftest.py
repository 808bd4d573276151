"""Fixtures of the Python package's tests.

The package is imported from PYTHONPATH (the build tree's python/ folder, as
scripts/run_tests.sh sets it). The command-line program the results are
compared with is CQCUT_CLI, else cli/cqcut of the same build tree.
"""

import json
import os
import subprocess
from pathlib import Path

import pytest

import cqcut


def cli_path() -> Path:
    if "CQCUT_CLI" in os.environ:
        return Path(os.environ["CQCUT_CLI"])
    # <build>/python/cqcut/_cqcut...so -> <build>/cli/cqcut
    return Path(cqcut._cqcut.__file__).resolve().parents[2] / "cli" / "cqcut"


@pytest.fixture(scope="session")
def cli():
    """Runs the command-line program: cli(*args, cwd=...) -> CompletedProcess (text, status not checked)."""
    path = cli_path()
    if not path.exists():
        pytest.fail(f"the command-line program is not built: {path} (set CQCUT_CLI)")

    def run(*args, cwd=None):
        # Bytes decoded as they are: the cut list ends its lines in CRLF.
        done = subprocess.run([str(path), *map(str, args)], cwd=cwd, capture_output=True, timeout=120)
        return subprocess.CompletedProcess(done.args, done.returncode, done.stdout.decode("utf-8"),
                                           done.stderr.decode("utf-8"))

    return run


@pytest.fixture
def write_task(tmp_path):
    """Writes a dict as a task file in a fresh folder: write_task(task, name) -> folder."""

    def write(task, name="task"):
        (tmp_path / name).write_text(json.dumps(task), encoding="utf-8")
        return tmp_path

    return write
