"""Throughput of the Python package on a batch of small tasks, three ways in one run.

1. serial: cqcut.solve task after task in this process;
2. threads: cqcut.solve_many on 2 threads (the GIL is released while a task is solved);
3. dask: cqcut.dask.solve_many on a LocalCluster of 2 worker processes (one thread each) on 127.0.0.1,
   the cluster started before the clock runs.

Prints tasks per second and the CPU time (the workers' included) for each, and checks that the
three give the same results.

    PYTHONPATH=build/python /usr/bin/python3 bench/python/bench_batches.py [--tasks 1000] [--seed 1]
"""

import argparse
import os
import random
import sys
import time

import cqcut
import cqcut.dask


def small_task(rng: random.Random) -> dict:
    """One stock length and one to four part lengths, 1..5 pieces each; the command line's default settings."""
    stock = rng.choice([2400, 3000, 4000, 6000])
    return {
        "stocks": [{"length": stock, "quantity": 30}],
        "parts": [{"length": rng.randrange(150, stock // 2), "quantity": rng.randrange(1, 6)}
                  for _ in range(rng.randrange(1, 5))],
        "settings": {"GapItIt": rng.choice([0, 3, 5])},
    }


def cpu_seconds() -> float:
    t = os.times()
    return t.user + t.system


def timed(label: str, count: int, run, cpu=cpu_seconds):
    """Runs the batch; prints wall time, tasks/s and the CPU time it took (on a shared machine the
    CPU time over the wall time shows how many cores the batch really had)."""
    cpu_start, start = cpu(), time.perf_counter()
    results = run()
    seconds, cpu_used = time.perf_counter() - start, cpu() - cpu_start
    print(f"{label:<34} {seconds:8.2f} s  {count / seconds:9.1f} tasks/s   CPU {cpu_used:7.2f} s "
          f"({cpu_used / seconds:4.2f} cores)", flush=True)
    return results


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--tasks", type=int, default=1000, help="tasks in the batch (default 1000)")
    parser.add_argument("--seed", type=int, default=1, help="seed of the task generator (default 1)")
    args = parser.parse_args()

    rng = random.Random(args.seed)
    tasks = [small_task(rng) for _ in range(args.tasks)]
    print(f"cqcut {cqcut.version()}: {args.tasks} small tasks (seed {args.seed})", flush=True)

    serial = timed("serial, one process", args.tasks, lambda: [cqcut.solve(t) for t in tasks])
    threads = timed("solve_many, 2 threads", args.tasks, lambda: cqcut.solve_many(tasks, jobs=2))

    from distributed import Client, LocalCluster

    with LocalCluster(n_workers=2, threads_per_worker=1, processes=True, host="127.0.0.1",
                      dashboard_address=None) as cluster, Client(cluster) as client:
        client.wait_for_workers(2)
        client.run(lambda: __import__("cqcut").version())  # the workers have imported cqcut
        def workers_cpu() -> float:
            return cpu_seconds() + sum(client.run(cpu_seconds).values())

        dask = timed("dask, LocalCluster of 2 workers", args.tasks,
                     lambda: cqcut.dask.solve_many(tasks, client), workers_cpu)

    if not (serial == threads == dask):
        print("the results differ between the three ways", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
