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
    Search(const Model& m, int stock, const std::vector<double>& values, Clock::time_point deadline, long nodeLimit,
           std::int64_t room)
        : nodeLimit_(nodeLimit), deadline_(deadline), stock_(stock) {
        const Task& task = *m.task;
        const std::int64_t s = task.sawGap;
        grip_ = task.gripZone;
        reserve_ = grip_ > 0 ? grip_ + s : 0;
        capacity_ = m.stocks[static_cast<std::size_t>(stock)].length + s - task.endGap;
        if (room >= 0 && room < capacity_) {
            // Short parts alone must leave the grip zone free within the
            // stock's own capacity: of the smaller room, that keeps back
            // what the zone takes beyond the difference.
            if (reserve_ > 0) reserve_ = std::max<std::int64_t>(0, reserve_ - (capacity_ - room));
            capacity_ = room;
        }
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
    std::int64_t MaxPieces() const { return maxPieces_; }
    std::int64_t MaxLengths() const { return maxLengths_; }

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
// close to proportional to the lengths). A list holds at most one state per
// reachable used length, so lengths of any size cost nothing by themselves;
// a work limit keeps it from growing past that. States that cannot beat the
// incumbent (the branch and bound's best) even with the rest of their length
// filled at the density of the type at hand are dropped: the types come
// densest first.
//
// The lists are kept apart by what else limits a pattern: whether it holds a
// part at least as long as the grip zone, and, where MaxPieces or DiffPieces
// can bind, its number of parts and of different lengths. A type's parts are
// added in chunks of 1, 2, 4, ... copies; the states that already hold the
// type are kept aside while its chunks are added, so that it counts as one
// length however many chunks it takes.
class Frontier {
public:
    // With `extra`, the other patterns worth more than `least` (below the
    // incumbent) that the final lists hold go there too, the most valuable
    // first, up to `extras`.
    Frontier(const Search& search, int stock, const Priced& incumbent, Clock::time_point deadline,
             std::vector<Pattern>* extra = nullptr, double least = 0.0, std::size_t extras = 0)
        : items_(search.Items()), capacity_(search.Capacity()), reserve_(search.Reserve()), stock_(stock),
          incumbent_(incumbent), deadline_(deadline), extra_(extra), extras_(extras) {
        if (extra_ != nullptr && least < beat_) beat_ = least;
        std::int64_t pieces = 0, lightest = capacity_ + 1;
        for (const Candidate& c : items_) {
            pieces += c.most;
            lightest = std::min(lightest, c.weight);
        }
        const std::int64_t mostFit = lightest > 0 ? capacity_ / lightest : 0;
        const std::int64_t maxPieces = search.MaxPieces(), maxLengths = search.MaxLengths();
        pieces_ = maxPieces < std::min(pieces, mostFit) ? maxPieces : 0;
        // The most valuable part from each type on.
        dearestFrom_.assign(items_.size() + 1, 0.0);
        for (std::size_t k = items_.size(); k-- > 0;) dearestFrom_[k] = std::max(dearestFrom_[k + 1], items_[k].value);
        lengths_ = maxLengths < std::min<std::int64_t>(static_cast<std::int64_t>(items_.size()), mostFit)
                       ? maxLengths
                       : 0;
    }

    // Whether the layers stay few enough to be worth it.
    bool Applies() const { return 2 * (pieces_ + 1) * (lengths_ + 1) <= MaxLayers; }

    // False when the limits stopped it.
    bool Run(Priced& out) {
        const std::size_t layers = static_cast<std::size_t>(2 * (pieces_ + 1) * (lengths_ + 1));
        std::vector<std::vector<State>> lists(layers), holding(layers), next(layers);
        lists[Layer(false, 0, 0)].push_back(State{0, 0.0, -1});
        for (std::size_t k = 0; k < items_.size(); ++k) {
            const Candidate& c = items_[k];
            density_ = c.value / static_cast<double>(c.weight);
            dearest_ = dearestFrom_[k];
            for (auto& h : holding) h.clear();
            // What the types to come can no longer lift above the incumbent goes.
            for (std::size_t l = 0; l < layers; ++l) {
                const double byPieces = Room(PiecesOfLayer(l));
                std::erase_if(lists[l], [&](const State& st) {
                    return st.value + std::min(static_cast<double>(capacity_ - st.used) * density_, byPieces) <= beat_;
                });
            }
            for (int left = c.most, chunk = 1; left > 0; left -= chunk, chunk *= 2) {
                chunk = std::min(chunk, left);
                if (Clock::now() >= deadline_) return false;
                const std::int64_t w = chunk * c.weight;
                const double v = chunk * c.value;
                const Choice choice{static_cast<int>(k), chunk, -1};
                // Every state takes this chunk at most once: the new lists
                // are made from the lists as they were before it. A list
                // takes the states that hold the type already (as many
                // lengths) and those that get it now (one length more), from
                // either grip state where the type is long.
                for (std::int64_t to = 0; to <= pieces_; ++to) {
                    const std::int64_t p = pieces_ > 0 ? to - chunk : 0;
                    for (std::int64_t d = 0; d <= lengths_; ++d)
                        for (const bool toLong : {false, true}) {
                            std::vector<State>& out = next[Layer(toLong, d, to)];
                            out = holding[Layer(toLong, d, to)];
                            if (p < 0 || (c.isLong && !toLong)) continue;
                            const std::int64_t fewer = lengths_ > 0 ? d - 1 : 0;
                            for (const bool isLong : {false, true}) {
                                if (isLong != toLong && !c.isLong) continue;
                                const std::vector<State>& again = holding[Layer(isLong, d, p)];
                                if (!again.empty()) MergeInto(out, again, w, v, choice, to);
                                if (fewer < 0) continue;
                                const std::vector<State>& fresh = lists[Layer(isLong, fewer, p)];
                                if (!fresh.empty()) MergeInto(out, fresh, w, v, choice, to);
                            }
                        }
                }
                holding.swap(next);
                for (const auto& h : holding) work_ += h.size();
                if (work_ > WorkLimit || choices_.size() > ChoiceLimit) return false;
            }
            for (std::size_t l = 0; l < layers; ++l)
                if (!holding[l].empty())
                    MergeInto(lists[l], holding[l], 0, 0.0, Choice{-1, 0, -1}, PiecesOfLayer(l));
        }
        const State* best = nullptr;
        std::vector<const State*> worth;
        for (std::size_t l = 0; l < layers; ++l) {
            const bool isLong = l % 2 == 1;
            for (const State& st : lists[l]) {
                if (!isLong && st.used + reserve_ > capacity_) continue;
                if (st.value > (best ? best->value : incumbent_.value)) best = &st;
                if (extra_ != nullptr && st.value > beat_ && st.choice >= 0) worth.push_back(&st);
            }
        }
        if (extra_ != nullptr) {
            // The best may be among them: one more than asked for.
            const std::size_t ranked = std::min(worth.size(), extras_ + 1);
            std::partial_sort(worth.begin(), worth.begin() + static_cast<std::ptrdiff_t>(ranked), worth.end(),
                              [](const State* a, const State* b) { return a->value > b->value; });
            for (std::size_t w = 0; w < ranked && extra_->size() < extras_; ++w)
                if (worth[w] != best) extra_->push_back(PatternOf(*worth[w]));
        }
        if (best == nullptr) {
            // Nothing beats the incumbent: it is optimal.
            out = incumbent_;
            out.upper = out.value;
            out.exact = true;
            out.nodes += static_cast<long>(work_);
            return true;
        }
        out.pattern = PatternOf(*best);
        out.value = out.upper = best->value;
        out.exact = true;
        out.nodes = static_cast<long>(work_);
        return true;
    }

private:
    static constexpr std::size_t WorkLimit = 20000000;
    static constexpr std::size_t ChoiceLimit = 2000000;
    static constexpr std::int64_t MaxLayers = 512;

    struct Choice {
        int item;    // -1: no choice (a plain merge)
        int count;
        int parent;  // the choices before; -1: none
    };
    struct State {
        // Left unset by default: the merges size their lists before they
        // fill them, and would otherwise clear every state first.
        State() {}
        State(std::int64_t u, double v, int c) : used(u), value(v), choice(c) {}
        std::int64_t used;
        double value;
        int choice;  // the last choice; -1: the empty pattern
    };

    Pattern PatternOf(const State& state) const {
        std::vector<int> counts(items_.size(), 0);
        for (int n = state.choice; n >= 0; n = choices_[static_cast<std::size_t>(n)].parent)
            counts[static_cast<std::size_t>(choices_[static_cast<std::size_t>(n)].item)] +=
                choices_[static_cast<std::size_t>(n)].count;
        return Collect(stock_, items_, counts);
    }

    std::size_t Layer(bool isLong, std::int64_t lengths, std::int64_t pieces) const {
        return static_cast<std::size_t>((pieces * (lengths_ + 1) + lengths) * 2 + (isLong ? 1 : 0));
    }

    // The most value that the parts to come can add to a state with this many parts.
    double Room(std::int64_t pieces) const {
        return pieces_ > 0 ? static_cast<double>(pieces_ - pieces) * dearest_ : std::numeric_limits<double>::infinity();
    }

    std::int64_t PiecesOfLayer(std::size_t layer) const {
        return static_cast<std::int64_t>(layer / 2) / (lengths_ + 1);
    }

    // `list` with the states of `source` that take w more length and v more
    // value, keeping only the states that no state of less or equal length
    // beats, and none that cannot beat the incumbent. `pieces`: the parts on
    // the list's stocks, counted where MaxPieces binds.
    void MergeInto(std::vector<State>& list, const std::vector<State>& source, std::int64_t w, double v,
                   const Choice& choice, std::int64_t pieces) {
        const double byPieces = Room(pieces);
        scratch_.swap(list);  // the buffers keep their room from merge to merge
        const std::vector<State>& base = scratch_;
        std::vector<State>& out = list;
        out.resize(base.size() + source.size());
        // The members in locals: the compiler cannot tell that the writes
        // to the lists leave them alone. The states of the source that still
        // fit with w more lie before `bEnd` (the lists run by used length).
        const std::int64_t capacity = capacity_;
        const double density = density_, beat = beat_;
        const bool chosen = choice.item >= 0;
        const State* a = base.data();
        const State* const aEnd = a + base.size();
        const State* b = source.data();
        const State* const bEnd = std::partition_point(source.data(), source.data() + source.size(),
                                                       [&](const State& s) { return s.used + w <= capacity; });
        State* const first = out.data();
        State* last = first;  // one past the last state kept
        while (a != aEnd || b != bEnd) {
            State next;
            bool moved = false;
            if (a != aEnd && (b == bEnd || a->used <= b->used + w)) {
                next = *a++;
            } else {
                next = State{b->used + w, b->value + v, b->choice};
                ++b;
                moved = true;
            }
            if (last != first && next.value <= last[-1].value) continue;  // dominated
            // Hopeless: not even filled up at the best density to come, or
            // with the most valuable parts to come up to MaxPieces.
            if (next.value + std::min(static_cast<double>(capacity - next.used) * density, byPieces) <= beat) continue;
            if (last != first && next.used == last[-1].used) --last;
            if (moved && chosen) {
                choices_.push_back(Choice{choice.item, choice.count, next.choice});
                next.choice = static_cast<int>(choices_.size()) - 1;
            }
            *last++ = next;
        }
        out.resize(static_cast<std::size_t>(last - first));
    }

    const std::vector<Candidate>& items_;
    std::int64_t capacity_, reserve_;
    int stock_;
    Priced incumbent_;
    // What a state must be able to exceed to be kept.
    double beat_ = incumbent_.value + 1e-12 * std::max(1.0, std::abs(incumbent_.value));
    double density_ = 0.0;
    double dearest_ = 0.0;
    std::vector<double> dearestFrom_;
    std::vector<State> scratch_;
    std::int64_t pieces_ = 0;   // MaxPieces where it can bind, else 0 (not counted)
    std::int64_t lengths_ = 0;  // DiffPieces where it can bind, else 0 (not counted)
    Clock::time_point deadline_;
    std::vector<Choice> choices_;
    std::size_t work_ = 0;
    std::vector<Pattern>* extra_;
    std::size_t extras_;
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
                  long nodeLimit, std::int64_t room, double enough, std::vector<Pattern>* extra, std::size_t extras) {
    // The branch and bound is quickest on most prices; where it does not
    // finish soon, the dynamic program usually does; failing both, the
    // branch and bound gets its full node limit.
    constexpr long QuickNodes = 20000;
    Search quick(model, stock, values, deadline, std::min(nodeLimit, QuickNodes), room);
    Priced r = quick.Run();
    if (r.exact || nodeLimit <= QuickNodes) return r;
    Frontier frontier(quick, stock, r, deadline, extra, enough, extras);
    if (frontier.Applies()) {
        Priced dp;
        if (frontier.Run(dp)) return dp;
    }
    return Search(model, stock, values, deadline, nodeLimit, room).Run();
}

bool MaximalPatterns(const Model& model, int stock, const std::vector<double>& values, double least,
                     std::size_t limit, std::vector<Pattern>& out, Clock::time_point deadline) {
    return Enumerator(model, stock, values, least, limit, out, deadline).Run();
}

}  // namespace cqcut::patterns::detail
