"""solve_many keeps the order and gives what solve gives; threads solve at once."""

import threading

import pytest

import cqcut
from helpers import EXAMPLES, SHELF, small_task

BAD = {"stocks": [{"length": 1000, "quantity": 2}], "parts": [{"length": -5, "quantity": 1}]}
NO_FIT = {"stocks": [{"length": 1000, "quantity": 2}], "parts": [{"length": 1200, "quantity": 1}]}


@pytest.mark.parametrize("jobs", [1, 2, 5])
def test_results_come_in_the_order_of_the_tasks_and_equal_solve(jobs):
    tasks = [small_task(seed) for seed in range(12)] + [EXAMPLES / "shelf.json"]
    serial = [cqcut.solve(t) for t in tasks]
    assert cqcut.solve_many(tasks, jobs=jobs) == serial


def test_the_default_jobs_give_the_same_results():
    tasks = [small_task(seed) for seed in range(6)]
    assert cqcut.solve_many(tasks) == cqcut.solve_many(tasks, jobs=1)


def test_options_apply_to_every_task():
    results = cqcut.solve_many([SHELF, SHELF], jobs=2, bound=True)
    assert results == [cqcut.solve(SHELF, bound=True)] * 2
    assert all("quality" in r for r in results)


@pytest.mark.parametrize("bad, expected", [
    (BAD, {"task": "task", "status": "invalid",
           "message": "task: parts[0].length: -5 is out of range (allowed 1..2147483647)"}),
    (NO_FIT, {"task": "task", "status": "refused", "code": 21,
              "message": "task: the library refused the task: error 21: No parts fit in any stock"}),
    ("no/such/task.json", {"task": "no/such/task.json", "status": "invalid",
                           "message": "no/such/task.json: cannot open (No such file or directory)"}),
], ids=["invalid", "refused", "unreadable"])
def test_a_failed_task_gives_its_error_object_and_the_others_their_plans(bad, expected):
    tasks = [small_task(1), bad, small_task(2)]
    results = cqcut.solve_many(tasks, jobs=2)
    assert results[1] == expected
    assert list(results[1]) == list(expected)  # the command line's order of fields
    assert results[0] == cqcut.solve(small_task(1)) and results[2] == cqcut.solve(small_task(2))
    with pytest.raises(cqcut.Error) as caught:
        cqcut.check(results[1])
    assert str(caught.value) == expected["message"]


def test_check_raises_invalid_task_with_the_path_from_a_batch():
    results = cqcut.solve_many([BAD, NO_FIT], jobs=2)
    with pytest.raises(cqcut.InvalidTask) as invalid:
        cqcut.check(results[0])
    assert invalid.value.path == "parts[0].length"
    with pytest.raises(cqcut.Refused) as refused:
        cqcut.check(results[1])
    assert (refused.value.code, refused.value.text) == (21, "No parts fit in any stock")


def test_an_empty_batch_gives_an_empty_list():
    assert cqcut.solve_many([]) == []


def test_two_threads_solving_at_once_both_finish_with_the_plans_of_one():
    tasks = [small_task(seed) for seed in range(20, 28)]
    expected = [cqcut.solve(t) for t in tasks]
    start = threading.Barrier(2)
    results = {}
    errors = []

    def work(key):
        try:
            start.wait()
            results[key] = [cqcut.solve(t) for t in tasks]
        except BaseException as e:  # reported below
            errors.append(e)

    threads = [threading.Thread(target=work, args=(k,)) for k in ("a", "b")]
    for t in threads:
        t.start()
    for t in threads:
        t.join(timeout=120)
    assert not errors
    assert not any(t.is_alive() for t in threads)
    assert results["a"] == expected and results["b"] == expected
