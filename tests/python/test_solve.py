"""cqcut.solve on dicts and files gives the object the command line prints."""

import json
from pathlib import Path

import pytest

import cqcut
from helpers import EXAMPLES, ROOT, SHELF

UNPLACED = {
    "stocks": [{"length": 1000, "quantity": 3}, {"length": 700, "quantity": 2, "cost": 5}],
    "parts": [{"length": 1200, "quantity": 1, "name": "too long"}, {"length": 300, "quantity": 5, "mark": 7},
              {"length": 250, "quantity": 2, "name": "\u00e9cru \"q\""}],
    "settings": {"GapGripEnd": 100, "IgnoreLast": 0},
}


def cli_json(cli, cwd, *args):
    run = cli("solve", *args, "--format", "json", cwd=cwd)
    assert run.returncode == 0, run.stderr
    lines = run.stdout.splitlines()
    assert len(lines) == 1
    return json.loads(lines[0])


@pytest.mark.parametrize("example", sorted(p.name for p in EXAMPLES.glob("*.json")))
def test_a_file_gives_the_command_lines_object(cli, monkeypatch, example):
    path = f"examples/tasks/{example}"
    expected = cli_json(cli, ROOT, path)
    monkeypatch.chdir(ROOT)
    by_str = cqcut.solve(path)
    by_path = cqcut.solve(Path(path))
    assert by_str == expected
    assert by_path == expected
    assert by_str["task"] == path  # the path as given names the task


@pytest.mark.parametrize("task, options, args", [
    (SHELF, {}, []),
    (SHELF, {"bound": True}, ["--bound"]),
    (UNPLACED, {}, []),
    (UNPLACED, {"bound": True}, ["--bound"]),
    ({**SHELF, "settings": {"GapItIt": 3, "CostOptim": 1, "GapItEnd": 20}}, {"engine": "library"},
     ["--engine", "library"]),
], ids=["shelf", "shelf-bound", "unplaced", "unplaced-bound", "cost-library"])
def test_a_dict_gives_the_command_lines_object(cli, write_task, task, options, args):
    folder = write_task(task, "t.json")
    expected = cli_json(cli, folder, "t.json", *args)
    assert cqcut.solve(task, name="t.json", **options) == expected


def test_a_dict_is_named_task_and_a_result_is_a_dict():
    result = cqcut.solve(SHELF)
    assert isinstance(result, dict)
    assert result["task"] == "task"
    assert result["status"] == "ok"
    assert json.loads(json.dumps(result)) == result


def test_the_same_task_gives_the_same_plan():
    assert cqcut.solve(SHELF) == cqcut.solve(SHELF)


def test_parts_the_stocks_cannot_hold_are_listed_unplaced():
    result = cqcut.solve(UNPLACED)
    assert [p["name"] for p in result["unplaced"]] == ["too long"]
    placed = sum(len(s["parts"]) for s in result["stocks"])
    assert placed + len(result["unplaced"]) == 8


def test_the_pattern_engine_places_every_part():
    result = cqcut.solve(SHELF, engine="patterns", time=1)
    assert result["call"] == "patterns"
    assert sum(len(s["parts"]) for s in result["stocks"]) == 20
    assert result["unplaced"] == []


def test_bound_adds_the_quality():
    quality = cqcut.solve(SHELF, bound=True)["quality"]
    assert quality["objective"] == "length"
    assert quality["bound"] <= quality["plan"]


def test_version_is_the_projects():
    text = (ROOT / "CMakeLists.txt").read_text()
    assert f"project(cqcut VERSION {cqcut.version()}" in text
    assert cqcut.__version__ == cqcut.version()


def test_help_shows_the_docstrings():
    assert "schema of the task files" in cqcut.solve.__doc__
    assert "order of ``tasks``" in cqcut.solve_many.__doc__
