#include "knapsack.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace cqcut::patterns::detail {

namespace {

struct Candidate {
    int type;            // index into Model::parts
    std::int64_t weight; // length + saw gap
    double value;
    int most;            // largest count on its own
    bool isLong;         // at least the grip zone: frees the zone
};

// The sparse pattern of the candidates' counts, by type.
Pattern Collect(int stock, const std::vector<Candidate>& items, const std::vector<int>& counts) {
    Pattern p{stock, {}};
    for (std::size_t k = 0; k < items.size(); ++k)
        if (counts[k] > 0) p.counts.push_back(TypeCount{items[k].type, counts[k]});
    std::sort(p.counts.begin(), p.counts.end());
    return p;
}

constexpr long DeadlineEvery = 1024;  // nodes between looks at the clock

class Search {
public:
    Search(const Model& m, int stock, const std::vector<double>& values, Clock::time_point deadline, long nodeLimit)
        : nodeLimit_(nodeLimit), deadline_(deadline), stock_(stock) {
        const Task& task = *m.task;
        const std::int64_t s = task.sawGap;
        grip_ = task.gripZone;
        reserve_ = grip_ > 0 ? grip_ + s : 0;
        capacity_ = m.stocks[static_cast<std::size_t>(stock)].length + s - task.endGap;
        maxPieces_ = task.maxPieces > 0 ? task.maxPieces : 1 << 30;
        maxLengths_ = task.diffPieces > 0 ? task.diffPieces : 1 << 30;
        for (std::size_t i = 0; i < m.parts.size(); ++i) {
            // A part of no value never helps, not even by lifting the grip
            // zone: being at least as long as the zone, it takes at least the
            // room that the zone would.
            if (!(values[i] > 0.0)) continue;
            const std::int64_t w = m.parts[i].length + s;
            if (w > capacity_) continue;
            const std::int64_t fit = capacity_ / w;
            const int most = static_cast<int>(std::min<std::int64_t>({m.parts[i].demand, fit, maxPieces_}));
            if (most < 1) continue;
            items_.push_back(Candidate{static_cast<int>(i), w, values[i], most, m.parts[i].length >= grip_});
        }
        // Densest first; ties by the longer part, then by type.
        std::sort(items_.begin(), items_.end(), [](const Candidate& a, const Candidate& b) {
            const double da = a.value / static_cast<double>(a.weight), db = b.value / static_cast<double>(b.weight);
            if (da != db) return da > db;
            if (a.weight != b.weight) return a.weight > b.weight;
            return a.type < b.type;
        });
        byValue_.resize(items_.size());
        std::iota(byValue_.begin(), byValue_.end(), 0);
        std::sort(byValue_.begin(), byValue_.end(),
                  [&](int a, int b) { return items_[a].value > items_[b].value; });
        longFrom_.assign(items_.size() + 1, false);
        for (std::size_t j = items_.size(); j-- > 0;) longFrom_[j] = longFrom_[j + 1] || items_[j].isLong;
        counts_.assign(items_.size(), 0);
        best_.stock = stock;
    }

    const std::vector<Candidate>& Items() const { return items_; }
    std::int64_t Capacity() const { return capacity_; }
    std::int64_t Reserve() const { return reserve_; }
    // Whether only the length limits a pattern: the piece limits cannot bind.
    bool LengthOnly() const {
        std::int64_t pieces = 0;
        for (const Candidate& c : items_) pieces += c.most;
        return pieces <= maxPieces_ && static_cast<std::int64_t>(items_.size()) <= maxLengths_;
    }

    Priced Run() {
        Priced r;
        const double root = Bound(0, 0, 0, false);
        Dive(0, 0, 0.0, 0, 0, false);
        r.pattern = best_;
        r.value = bestValue_;
        r.exact = !stopped_;
        r.upper = stopped_ ? std::max(root, bestValue_) : bestValue_;
        r.nodes = nodes_;
        return r;
    }

private:
    // Upper bound on the value the parts from position j on can add: the
    // fractional knapsack over the free length, and, with a piece limit, the
    // most valuable parts up to that limit; the smaller of the two holds.
    double Bound(std::size_t j, std::int64_t used, std::int64_t pieces, bool holdsLong) const {
        std::int64_t free = capacity_ - used;
        // Without a long part to come, short parts keep the grip zone free.
        if (reserve_ > 0 && !holdsLong && !longFrom_[j]) free -= reserve_;
        if (free <= 0) return 0.0;
        double byLength = 0.0;
        for (std::size_t k = j; k < items_.size() && free > 0; ++k) {
            const Candidate& c = items_[k];
            const std::int64_t take = std::min<std::int64_t>(c.most, free / c.weight);
            byLength += static_cast<double>(take) * c.value;
            free -= take * c.weight;
            if (take < c.most && free > 0) {
                byLength += c.value * static_cast<double>(free) / static_cast<double>(c.weight);
                break;
            }
        }
        if (maxPieces_ >= (1 << 30)) return byLength;
        std::int64_t left = maxPieces_ - pieces;
        double byCount = 0.0;
        for (const int k : byValue_) {
            if (left <= 0) break;
            if (static_cast<std::size_t>(k) < j) continue;
            const std::int64_t take = std::min<std::int64_t>(items_[static_cast<std::size_t>(k)].most, left);
            byCount += static_cast<double>(take) * items_[static_cast<std::size_t>(k)].value;
            left -= take;
        }
        return std::min(byLength, byCount);
    }

    void Dive(std::size_t j, std::int64_t used, double value, std::int64_t pieces, int lengths, bool holdsLong) {
        if (stopped_) return;
        if (++nodes_ > nodeLimit_ || (nodes_ % DeadlineEvery == 0 && Clock::now() >= deadline_)) {
            stopped_ = true;
            return;
        }
        if (j == items_.size()) {
            const bool fits = reserve_ == 0 || holdsLong || used + reserve_ <= capacity_;
            if (fits && value > bestValue_) {
                bestValue_ = value;
                best_ = Collect(stock_, items_, counts_);
            }
            return;
        }
        if (value + Bound(j, used, pieces, holdsLong) <= bestValue_ * (1 + 1e-12) + 1e-12) return;
        const Candidate& c = items_[j];
        std::int64_t most = std::min<std::int64_t>({c.most, (capacity_ - used) / c.weight, maxPieces_ - pieces});
        if (lengths >= maxLengths_) most = 0;
        for (std::int64_t n = most; n >= 0; --n) {
            counts_[j] = static_cast<int>(n);
            Dive(j + 1, used + n * c.weight, value + static_cast<double>(n) * c.value, pieces + n,
                 lengths + (n > 0 ? 1 : 0), holdsLong || (n > 0 && c.isLong));
            if (stopped_) break;
        }
        counts_[j] = 0;
    }

    long nodeLimit_;
    Clock::time_point deadline_;
    int stock_;
    std::int64_t grip_ = 0, reserve_ = 0, capacity_ = 0, maxPieces_ = 0;
    int maxLengths_ = 0;
    std::vector<Candidate> items_;
    std::vector<int> byValue_;
    std::vector<bool> longFrom_;
    std::vector<int> counts_;
    Pattern best_;
    double bestValue_ = 0.0;
    long nodes_ = 0;
    bool stopped_ = false;
};

// The best pattern by dynamic programming over the non-dominated (used
// length, value) pairs: exact where the branch and bound struggles (values
// close to proportional to the lengths). Its lists hold at most one state per
// reachable used length, so lengths of any size cost nothing by themselves;
// a work limit keeps it from growing past that. States that cannot beat the
// incumbent (the branch and bound's best) even with the rest of their length
// filled at the density of the type at hand are dropped: the types come
// densest first. Only for patterns that the length alone limits (no binding
// MaxPieces or DiffPieces); the grip zone is handled by keeping stocks with
// only short parts apart.
class Frontier {
public:
    Frontier(const Search& search, int stock, const Priced& incumbent, Clock::time_point deadline)
        : items_(search.Items()), capacity_(search.Capacity()), reserve_(search.Reserve()), stock_(stock),
          incumbent_(incumbent), deadline_(deadline) {}

    // False when the limits stopped it.
    bool Run(Priced& out) {
        std::vector<State> onlyShort{State{0, 0.0, -1}}, withLong;
        for (std::size_t k = 0; k < items_.size(); ++k) {
            const Candidate& c = items_[k];
            // Bounded counts as chunks of 1, 2, 4, ... copies.
            for (int left = c.most, chunk = 1; left > 0; left -= chunk, chunk *= 2) {
                chunk = std::min(chunk, left);
                if (Clock::now() >= deadline_) return false;
                const std::int64_t w = chunk * c.weight;
                const double v = chunk * c.value;
                const Choice choice{static_cast<int>(k), chunk, -1};
                density_ = c.value / static_cast<double>(c.weight);
                if (c.isLong) {
                    withLong = Merge(withLong, &withLong, &onlyShort, w, v, choice);
                } else {
                    withLong = Merge(withLong, &withLong, nullptr, w, v, choice);
                    onlyShort = Merge(onlyShort, &onlyShort, nullptr, w, v, choice);
                }
                work_ += withLong.size() + onlyShort.size();
                if (work_ > WorkLimit || choices_.size() > ChoiceLimit) return false;
            }
        }
        const State* best = nullptr;
        for (const State& st : withLong)
            if (st.value > (best ? best->value : incumbent_.value)) best = &st;
        for (const State& st : onlyShort)
            if (st.used + reserve_ <= capacity_ && st.value > (best ? best->value : incumbent_.value)) best = &st;
        if (best == nullptr) {
            // Nothing beats the incumbent: it is optimal.
            out = incumbent_;
            out.upper = out.value;
            out.exact = true;
            out.nodes += static_cast<long>(work_);
            return true;
        }
        std::vector<int> counts(items_.size(), 0);
        for (int n = best->choice; n >= 0; n = choices_[static_cast<std::size_t>(n)].parent)
            counts[static_cast<std::size_t>(choices_[static_cast<std::size_t>(n)].item)] +=
                choices_[static_cast<std::size_t>(n)].count;
        out.pattern = Collect(stock_, items_, counts);
        out.value = out.upper = best->value;
        out.exact = true;
        out.nodes = static_cast<long>(work_);
        return true;
    }

private:
    static constexpr std::size_t WorkLimit = 20000000;
    static constexpr std::size_t ChoiceLimit = 2000000;

    struct Choice {
        int item;
        int count;
        int parent;  // the choices before; -1: none
    };
    struct State {
        std::int64_t used;
        double value;
        int choice;  // the last choice; -1: the empty pattern
    };

    // `base` with the states of `a` and `b` (either may be null) that take w
    // more length and v more value, keeping only the states that no state
    // of less or equal length beats.
    std::vector<State> Merge(const std::vector<State>& base, const std::vector<State>* a, const std::vector<State>* b,
                             std::int64_t w, double v, const Choice& choice) {
        std::vector<State> out;
        out.reserve(base.size() + (a ? a->size() : 0));
        std::size_t i = 0, ia = 0, ib = 0;
        const std::size_t na = a ? a->size() : 0, nb = b ? b->size() : 0;
        for (;;) {
            // The next state by used length: from base, or moved from a or b.
            std::int64_t used = std::numeric_limits<std::int64_t>::max();
            int from = -1;
            if (i < base.size()) {
                used = base[i].used;
                from = 0;
            }
            if (ia < na && (*a)[ia].used + w <= capacity_ && (*a)[ia].used + w < used) {
                used = (*a)[ia].used + w;
                from = 1;
            }
            if (ib < nb && (*b)[ib].used + w <= capacity_ && (*b)[ib].used + w < used) {
                used = (*b)[ib].used + w;
                from = 2;
            }
            if (from < 0) break;
            State next;
            if (from == 0) {
                next = base[i++];
            } else {
                const State& src = from == 1 ? (*a)[ia++] : (*b)[ib++];
                next = State{used, src.value + v, src.choice};
            }
            if (!out.empty() && next.value <= out.back().value) continue;  // dominated
            // Hopeless: not even filled up at the best density to come.
            if (next.value + static_cast<double>(capacity_ - next.used) * density_ <= beat_) continue;
            if (!out.empty() && next.used == out.back().used) out.pop_back();
            if (from != 0) {
                choices_.push_back(Choice{choice.item, choice.count, next.choice});
                next.choice = static_cast<int>(choices_.size()) - 1;
            }
            out.push_back(next);
        }
        return out;
    }

    const std::vector<Candidate>& items_;
    std::int64_t capacity_, reserve_;
    int stock_;
    Priced incumbent_;
    // What a state must be able to exceed to be kept.
    double beat_ = incumbent_.value + 1e-12 * std::max(1.0, std::abs(incumbent_.value));
    double density_ = 0.0;
    Clock::time_point deadline_;
    std::vector<Choice> choices_;
    std::size_t work_ = 0;
};

// Depth-first over the counts of every type that fits, densest first; a
// branch is cut when even the fractional fill cannot reach the least value.
class Enumerator {
public:
    Enumerator(const Model& m, int stock, const std::vector<double>& values, double least, std::size_t limit,
               std::vector<Pattern>& out, Clock::time_point deadline)
        : m_(m), stock_(stock), least_(least), limit_(limit), out_(out), deadline_(deadline) {
        const Task& task = *m.task;
        const std::int64_t s = task.sawGap;
        grip_ = task.gripZone;
        reserve_ = grip_ > 0 ? grip_ + s : 0;
        capacity_ = m.stocks[static_cast<std::size_t>(stock)].length + s - task.endGap;
        const std::int64_t maxPieces = task.maxPieces > 0 ? task.maxPieces : 1 << 30;
        maxPieces_ = maxPieces;
        maxLengths_ = task.diffPieces > 0 ? task.diffPieces : 1 << 30;
        for (std::size_t i = 0; i < m.parts.size(); ++i) {
            const std::int64_t w = m.parts[i].length + s;
            if (w > capacity_) continue;
            const int most = static_cast<int>(std::min<std::int64_t>({m.parts[i].demand, capacity_ / w, maxPieces}));
            if (most < 1) continue;
            items_.push_back(
                Candidate{static_cast<int>(i), w, std::max(0.0, values[i]), most, m.parts[i].length >= grip_});
        }
        std::sort(items_.begin(), items_.end(), [](const Candidate& a, const Candidate& b) {
            const double da = a.value / static_cast<double>(a.weight), db = b.value / static_cast<double>(b.weight);
            if (da != db) return da > db;
            return a.type < b.type;
        });
        counts_.assign(items_.size(), 0);
        tolerance_ = 1e-9 * std::max(1.0, std::abs(least));
    }

    bool Run() {
        Dive(0, 0, 0.0, 0, 0);
        return !failed_;
    }

private:
    double Bound(std::size_t j, std::int64_t used) const {
        std::int64_t free = capacity_ - used;
        double bound = 0.0;
        for (std::size_t k = j; k < items_.size() && free > 0; ++k) {
            const Candidate& c = items_[k];
            if (c.value <= 0.0) break;
            const std::int64_t take = std::min<std::int64_t>(c.most, free / c.weight);
            bound += static_cast<double>(take) * c.value;
            free -= take * c.weight;
            if (take < c.most && free > 0) {
                bound += c.value * static_cast<double>(free) / static_cast<double>(c.weight);
                break;
            }
        }
        return bound;
    }

    void Dive(std::size_t j, std::int64_t used, double value, std::int64_t pieces, int lengths) {
        if (failed_) return;
        if (++nodes_ > 5000000 || (nodes_ % 4096 == 0 && Clock::now() >= deadline_)) {
            failed_ = true;
            return;
        }
        if (value + Bound(j, used) < least_ - tolerance_) return;
        if (j == items_.size()) {
            Leaf();
            return;
        }
        const Candidate& c = items_[j];
        std::int64_t most = std::min<std::int64_t>({c.most, (capacity_ - used) / c.weight, maxPieces_ - pieces});
        if (lengths >= maxLengths_) most = 0;
        for (std::int64_t n = most; n >= 0 && !failed_; --n) {
            counts_[j] = static_cast<int>(n);
            Dive(j + 1, used + n * c.weight, value + static_cast<double>(n) * c.value, pieces + n,
                 lengths + (n > 0 ? 1 : 0));
        }
        counts_[j] = 0;
    }

    void Leaf() {
        std::int64_t used = 0, pieces = 0, lengths = 0;
        bool holdsLong = false;
        for (std::size_t k = 0; k < items_.size(); ++k) {
            if (counts_[k] == 0) continue;
            used += counts_[k] * items_[k].weight;
            pieces += counts_[k];
            lengths += 1;
            holdsLong = holdsLong || items_[k].isLong;
        }
        if (pieces == 0) return;
        if (reserve_ > 0 && !holdsLong && used + reserve_ > capacity_) return;
        // Maximal: no part of any type that fits on this stock can join.
        // (The piece limits and the length are checked by the search.)
        if (pieces < maxPieces_)
            for (std::size_t k = 0; k < items_.size(); ++k) {
                const Candidate& c = items_[k];
                if (counts_[k] >= m_.parts[static_cast<std::size_t>(c.type)].demand) continue;
                if (counts_[k] == 0 && lengths >= maxLengths_) continue;
                if (used + c.weight > capacity_) continue;
                if (reserve_ > 0 && !holdsLong && !c.isLong && used + c.weight + reserve_ > capacity_) continue;
                return;
            }
        if (out_.size() >= limit_) {
            failed_ = true;
            return;
        }
        out_.push_back(Collect(stock_, items_, counts_));
    }

    const Model& m_;
    int stock_;
    double least_;
    std::size_t limit_;
    std::vector<Pattern>& out_;
    Clock::time_point deadline_;
    std::int64_t grip_ = 0, reserve_ = 0, capacity_ = 0, maxPieces_ = 0;
    int maxLengths_ = 0;
    std::vector<Candidate> items_;
    std::vector<int> counts_;
    double tolerance_ = 0.0;
    long nodes_ = 0;
    bool failed_ = false;
};

}  // namespace

Priced PriceStock(const Model& model, int stock, const std::vector<double>& values, Clock::time_point deadline,
                  long nodeLimit) {
    // The branch and bound is quickest on most prices; where it does not
    // finish soon, the dynamic program usually does; failing both, the
    // branch and bound gets its full node limit.
    constexpr long QuickNodes = 20000;
    Search quick(model, stock, values, deadline, std::min(nodeLimit, QuickNodes));
    Priced r = quick.Run();
    if (r.exact || nodeLimit <= QuickNodes) return r;
    if (quick.LengthOnly()) {
        Priced dp;
        if (Frontier(quick, stock, r, deadline).Run(dp)) return dp;
    }
    return Search(model, stock, values, deadline, nodeLimit).Run();
}

bool MaximalPatterns(const Model& model, int stock, const std::vector<double>& values, double least,
                     std::size_t limit, std::vector<Pattern>& out, Clock::time_point deadline) {
    return Enumerator(model, stock, values, least, limit, out, deadline).Run();
}

}  // namespace cqcut::patterns::detail
