"""Tasks and places shared by the Python package's tests."""

import random
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
EXAMPLES = ROOT / "examples" / "tasks"


def small_task(seed: int) -> dict:
    """A small task that the library solves in a moment; the same seed gives the same task."""
    rng = random.Random(seed)
    stock = rng.choice([2400, 3000, 6000])
    return {
        "stocks": [{"length": stock, "quantity": 20, "name": f"bar {stock}"}],
        "parts": [{"length": rng.randrange(150, stock // 2), "quantity": rng.randrange(1, 5), "name": f"p{k}"}
                  for k in range(rng.randrange(1, 4))],
        "settings": {"GapItIt": rng.choice([0, 3]), "Intensity": 1, "IterMult": 2},
    }


SHELF = {
    "stocks": [{"length": 6000, "quantity": 10, "cost": 12, "name": "tube 6 m"}],
    "parts": [{"length": 1450, "quantity": 8, "name": "post"}, {"length": 800, "quantity": 12, "name": "rail"}],
    "settings": {"GapItIt": 3},
}
