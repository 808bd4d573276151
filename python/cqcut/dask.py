"""Batches of tasks on a Dask cluster (``distributed``).

>>> from distributed import Client, LocalCluster
>>> import cqcut.dask
>>> with LocalCluster(n_workers=2, threads_per_worker=1, host="127.0.0.1") as cluster, Client(cluster) as client:
...     results = cqcut.dask.solve_many(tasks, client)

Every worker needs the cqcut package installed. ``distributed`` is imported
only when a batch is sent; the rest of cqcut does not need it.
"""

from __future__ import annotations

import math
from typing import Any, Iterable, List, Optional, Tuple

from . import _api, _cqcut
from ._api import Result, TaskLike

# Tasks per piece of work sent to a worker, at most: several tasks a piece
# keep the scheduler's overhead small for small tasks, several pieces per
# worker thread keep the workers busy to the end.
MAX_CHUNK = 64
PIECES_PER_THREAD = 4


def _solve_chunk(sources: List[Tuple[Any, Any, bool]], options: Tuple[str, Optional[float], bool, Optional[float]]
                 ) -> List[Result]:
    """Runs on a worker: the tasks one after another (the worker's threads run several pieces at once)."""
    return _api._solve_sources(sources, options, 1)


def _failure(name: Any, error: BaseException) -> Result:
    label = name.decode("utf-8", "replace") if isinstance(name, bytes) else str(name)
    return _api._result_of(_cqcut.failure(name, f"{label}: not solved on the cluster: {type(error).__name__}: {error}"))


def _chunk_size(count: int, client: Any) -> int:
    try:
        threads = sum(client.nthreads().values())
    except Exception:  # a client without workers yet
        threads = 1
    return max(1, min(MAX_CHUNK, math.ceil(count / (max(threads, 1) * PIECES_PER_THREAD))))


def solve_many(tasks: Iterable[TaskLike], client: Any, *, bound: bool = False, exact: Optional[float] = None,
               engine: str = "auto", time: Optional[float] = None, chunk_size: Optional[int] = None) -> List[Result]:
    """Solves tasks on the workers of a ``distributed.Client`` and returns the results in the order of ``tasks``.

    Tasks are dicts or paths of .json files as for cqcut.solve; files are read
    here, so the workers need no access to them. Each result equals what
    cqcut.solve returns for the task. A task that fails gives the object the
    command line prints for a failed task, ``{"task", "status": "invalid" |
    "refused" | "failed", "code" (refused only), "message"}``, and does not stop
    the batch; so does a piece of work the cluster loses (status "failed").
    ``cqcut.check(result)`` raises a failed task's exception. Tasks travel in
    pieces of ``chunk_size`` (default: a few pieces per worker thread, at most
    64 tasks each). Options as for cqcut.solve.
    """
    try:
        import distributed
    except ImportError as e:
        raise ImportError("cqcut.dask needs Dask's distributed package (Debian: apt-get install "
                          "python3-distributed)") from e
    if not isinstance(client, distributed.Client):
        raise TypeError(f"client must be a distributed.Client, not {type(client).__name__}")
    if chunk_size is not None and (isinstance(chunk_size, bool) or not isinstance(chunk_size, int)):
        raise TypeError(f"chunk_size must be an integer, not {type(chunk_size).__name__}")
    if chunk_size is not None and chunk_size < 1:
        raise ValueError(f"chunk_size must be 1 or more, not {chunk_size}")
    if isinstance(tasks, (dict, str, bytes)):
        raise TypeError("tasks must be a list of tasks; for one task use cqcut.solve")
    options = _api._options(bound, exact, engine, time)

    results: List[Optional[Result]] = []
    pending: List[Tuple[int, Tuple[Any, Any, bool]]] = []  # (position, source) to send
    for task in tasks:
        name, content, is_path = _api._source(task)
        results.append(None)
        if is_path:
            text, failed = _cqcut.read_task_file(name, content)
            if failed is not None:
                results[-1] = _api._result_of(failed)
                continue
            content = text
        pending.append((len(results) - 1, (name, content, False)))
    if not pending:
        return [r for r in results if r is not None]

    size = chunk_size or _chunk_size(len(pending), client)
    pieces = [pending[i:i + size] for i in range(0, len(pending), size)]
    futures = client.map(_solve_chunk, [[source for _, source in piece] for piece in pieces],
                         options=options, pure=False)
    distributed.wait(futures)
    done = [f for f in futures if f.status == "finished"]
    gathered = iter(client.gather(done)) if done else iter(())
    for piece, future in zip(pieces, futures):
        if future.status == "finished":
            for (position, _), result in zip(piece, next(gathered)):
                results[position] = result
        else:
            error = future.exception()
            for position, (name, _, _) in piece:
                results[position] = _failure(name, error)
    return [r for r in results if r is not None]  # every position is filled
