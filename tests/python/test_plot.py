"""cqcut.plot draws one bar per distinct layout, like the diagram."""

import re

import matplotlib

matplotlib.use("Agg")

import matplotlib.pyplot as plt  # noqa: E402
import pytest  # noqa: E402

import cqcut  # noqa: E402
from helpers import EXAMPLES, SHELF  # noqa: E402


@pytest.mark.parametrize("task", [SHELF, EXAMPLES / "cabinets.json", EXAMPLES / "grip.json"],
                         ids=["shelf", "cabinets", "grip"])
def test_one_bar_per_layout_with_its_count(task):
    result = cqcut.solve(task)
    svg = cqcut.to_svg(result)
    counts = [int(c) for c in re.findall(r'<g class="bar" data-layout="\d+" data-count="(\d+)">', svg)]
    ax = cqcut.plot(result)
    try:
        assert len(ax.patches) == len(counts)  # one stock bar per layout
        labels = [t.get_text() for t in ax.get_yticklabels()]
        assert [int(re.match(r"\u00d7(\d+)", label).group(1)) for label in labels] == counts
        assert sum(counts) == len(result["stocks"])
        # Each layout's parts are segments of its bar.
        blocks = cqcut.layout_blocks(result)
        segments = [len(c.get_paths()) for c in ax.collections]
        assert segments == [len(result["stocks"][b[0]]["parts"]) for b in blocks]
    finally:
        plt.close(ax.figure)


def test_draws_on_the_axes_given():
    fig, ax = plt.subplots()
    try:
        assert cqcut.plot(cqcut.solve(SHELF), ax=ax) is ax
    finally:
        plt.close(fig)


def test_a_failed_task_cannot_be_drawn():
    failed = cqcut.solve_many([{"stocks": [], "parts": []}])[0]
    with pytest.raises(ValueError):
        cqcut.plot(failed)
