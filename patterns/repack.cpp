#include "repack.h"

#include <algorithm>
#include <limits>
#include <map>
#include <numeric>
#include <random>

namespace cqcut::patterns::detail {

namespace {

// Depth-first search over the bins in turn: bin b takes parts in the order
// of the list (longest first), each bin's first part later in the list than
// the previous bin's first part (bins are alike), and of parts of equal
// weight only the first that is not taken is tried at a place. Every node is
// a packing (the bins after b empty); the best by placed weight, then by the
// sum of squared loads (the free room gathered on few bins, where waiting
// parts find it), is kept.
class Packer {
public:
    Packer(const std::vector<std::int64_t>& weights, int bins, std::int64_t capacity, int maxPieces, long nodeLimit)
        : w_(weights), k_(bins), capacity_(capacity), maxPieces_(maxPieces > 0 ? maxPieces : 1 << 30),
          limit_(nodeLimit) {
        bin_.assign(w_.size(), -1);
        first_.assign(static_cast<std::size_t>(k_), -1);
        load_.assign(static_cast<std::size_t>(k_), 0);
        pieces_.assign(static_cast<std::size_t>(k_), 0);
        for (const std::int64_t x : w_) unused_ += x;
        most_ = std::min(unused_, capacity_ * k_);
    }

    // Looks for a packing that places at least `atLeast`; with `ties`, among
    // those of the most weight the one of the largest squared loads,
    // otherwise the first of the most weight.
    void Run(std::int64_t atLeast, bool ties) {
        bestWeight_ = atLeast;
        ties_ = ties;
        if (k_ <= 0 || most_ < atLeast) return;
        Fill(0, 0);
    }

    // Also draws, uniformly, one of the packings that place exactly
    // `weight` (a step along a plateau).
    void Sample(std::mt19937& random, std::int64_t weight) {
        random_ = &random;
        sampleWeight_ = weight;
    }
    bool Sampled() const { return sampleCount_ > 0; }
    const std::vector<int>& SampledPacking() const { return sampled_; }

    bool Found() const { return found_; }
    std::int64_t BestWeight() const { return bestWeight_; }
    long double BestSquares() const { return bestSquares_; }
    const std::vector<int>& Best() const { return best_; }

private:
    void Record() {
        long double squares = 0;
        for (const std::int64_t l : load_) squares += static_cast<long double>(l) * static_cast<long double>(l);
        if (found_ && (packed_ < bestWeight_ || (packed_ == bestWeight_ && squares <= bestSquares_))) return;
        if (!found_ && packed_ < bestWeight_) return;
        found_ = true;
        bestWeight_ = packed_;
        bestSquares_ = squares;
        best_ = bin_;
        if (packed_ == most_ && !ties_) stop_ = true;
    }

    void Place(std::size_t i, int b) {
        bin_[i] = b;
        if (pieces_[static_cast<std::size_t>(b)] == 0) first_[static_cast<std::size_t>(b)] = static_cast<int>(i);
        load_[static_cast<std::size_t>(b)] += w_[i];
        pieces_[static_cast<std::size_t>(b)] += 1;
        packed_ += w_[i];
        unused_ -= w_[i];
    }

    void Remove(std::size_t i, int b) {
        bin_[i] = -1;
        load_[static_cast<std::size_t>(b)] -= w_[i];
        pieces_[static_cast<std::size_t>(b)] -= 1;
        if (pieces_[static_cast<std::size_t>(b)] == 0) first_[static_cast<std::size_t>(b)] = -1;
        packed_ -= w_[i];
        unused_ += w_[i];
    }

    void Fill(int b, std::size_t start) {
        if (stop_) return;
        if (++nodes_ > limit_) {
            stop_ = true;
            return;
        }
        const std::int64_t room = capacity_ * (k_ - b) - load_[static_cast<std::size_t>(b)];
        const std::int64_t upper = packed_ + std::min(room, unused_);
        if (upper < bestWeight_ || (found_ && upper == bestWeight_ && !ties_)) return;
        Record();
        if (random_ != nullptr && packed_ == sampleWeight_ && (*random_)() % static_cast<unsigned>(++sampleCount_) == 0)
            sampled_ = bin_;
        const std::size_t bb = static_cast<std::size_t>(b);
        std::int64_t tried = -1;
        if (pieces_[bb] < maxPieces_) {
            for (std::size_t i = start; i < w_.size() && !stop_; ++i) {
                if (bin_[i] >= 0 || w_[i] == tried) continue;
                tried = w_[i];
                if (load_[bb] + w_[i] > capacity_) continue;
                Place(i, b);
                Fill(b, i + 1);
                Remove(i, b);
            }
        }
        if (stop_ || pieces_[bb] == 0 || b + 1 >= k_) return;
        Fill(b + 1, static_cast<std::size_t>(first_[bb]) + 1);
    }

    const std::vector<std::int64_t>& w_;
    const int k_;
    const std::int64_t capacity_;
    const int maxPieces_;
    const long limit_;
    std::vector<int> bin_, first_;
    std::vector<std::int64_t> load_;
    std::vector<int> pieces_;
    std::int64_t packed_ = 0, unused_ = 0, most_ = 0;
    long nodes_ = 0;
    bool stop_ = false, ties_ = false, found_ = false;
    std::int64_t bestWeight_ = 0;
    long double bestSquares_ = 0;
    std::vector<int> best_;
    std::mt19937* random_ = nullptr;
    std::int64_t sampleWeight_ = -1;
    long sampleCount_ = 0;
    std::vector<int> sampled_;
};

constexpr long KickAfter = 150;  // repacks without gain before a kick
constexpr long NodeLimit = 5000;   // nodes of the exact search in one repack

// The local search: `bins` stocks, every part on one of them or waiting.
class Repacker {
public:
    // `stocks` stocks in all, of which `spare` take the waiting parts at the
    // end.
    Repacker(const Model& m, std::int64_t stocks, int spare, unsigned seed) : m_(m), random_(seed), spare_(spare) {
        const Task& task = *m.task;
        capacity_ = StockRoom(m, 0);
        maxPieces_ = task.maxPieces;
        for (const PartType& t : m.parts) weight_.push_back(t.length + task.sawGap);
        bins_.resize(static_cast<std::size_t>(stocks - spare));
        load_.assign(bins_.size(), 0);
    }

    // False when the start does not place every part.
    bool Start(const std::vector<Pattern>& start, const std::vector<int>& copies) {
        std::vector<std::int64_t> placed(m_.parts.size(), 0);
        std::vector<std::vector<int>> all;
        for (std::size_t j = 0; j < start.size() && j < copies.size(); ++j)
            for (int c = 0; c < copies[j]; ++c) {
                std::vector<int> bin;
                for (const TypeCount& tc : start[j].counts)
                    for (int q = 0; q < tc.count; ++q)
                        if (placed[static_cast<std::size_t>(tc.type)] < m_.parts[static_cast<std::size_t>(tc.type)].demand) {
                            placed[static_cast<std::size_t>(tc.type)] += 1;
                            bin.push_back(tc.type);
                        }
                if (!bin.empty()) all.push_back(std::move(bin));
            }
        for (std::size_t t = 0; t < m_.parts.size(); ++t)
            if (placed[t] != m_.parts[t].demand) return false;
        // The fullest stocks stay; the parts of the others wait.
        const auto loadOf = [&](const std::vector<int>& bin) {
            std::int64_t l = 0;
            for (const int t : bin) l += weight_[static_cast<std::size_t>(t)];
            return l;
        };
        std::stable_sort(all.begin(), all.end(),
                         [&](const std::vector<int>& a, const std::vector<int>& b) { return loadOf(a) > loadOf(b); });
        for (std::size_t b = 0; b < all.size(); ++b) {
            if (b < bins_.size()) {
                bins_[b] = all[b];
                load_[b] = loadOf(all[b]);
            } else {
                waiting_.insert(waiting_.end(), all[b].begin(), all[b].end());
            }
        }
        return true;
    }

    // The waiting parts fit the spare stocks (then they are on them).
    bool Done() const { return done_; }
    std::size_t Waiting() const { return waiting_.size(); }
    long SinceGain() const { return moves_ - lastGain_; }

    // One repack of a few stocks with some waiting parts.
    void Move() {
        moves_ += 1;
        const std::size_t n = bins_.size();
        if (n == 0) return;
        if (moves_ - std::max(lastGain_, lastKick_) > KickAfter) Kick();
        // The stocks: those with free room, the freest first, up to three of
        // them; then others at random.
        std::vector<std::size_t> open;
        for (std::size_t b = 0; b < n; ++b)
            if (load_[b] < capacity_) open.push_back(b);
        for (std::size_t i = open.size(); i > 1; --i) std::swap(open[i - 1], open[Pick(i)]);
        if (Pick(2) == 0)
            std::stable_sort(open.begin(), open.end(), [&](std::size_t a, std::size_t b) { return load_[a] < load_[b]; });
        const std::size_t k = std::min<std::size_t>(n, 2 + Pick(4));
        std::vector<std::size_t> chosen(open.begin(), open.begin() + static_cast<long>(std::min<std::size_t>(
                                                                       {open.size(), k - 1, 1 + Pick(3)})));
        for (int tries = 0; chosen.size() < k && tries < 20; ++tries) {
            const std::size_t b = Pick(n);
            if (std::find(chosen.begin(), chosen.end(), b) == chosen.end()) chosen.push_back(b);
        }
        // Some of the waiting parts.
        std::vector<std::size_t> waitingPicked(waiting_.size());
        std::iota(waitingPicked.begin(), waitingPicked.end(), 0);
        for (std::size_t i = waitingPicked.size(); i > 1; --i) std::swap(waitingPicked[i - 1], waitingPicked[Pick(i)]);
        if (waitingPicked.size() > 8) waitingPicked.resize(8);

        // (weight, type, from: stock index or -1 - waiting index)
        struct Item {
            std::int64_t weight;
            int type;
            long from;
        };
        std::vector<Item> items;
        std::int64_t before = 0;
        long double squaresBefore = 0;
        for (const std::size_t b : chosen) {
            for (const int t : bins_[b]) items.push_back({weight_[static_cast<std::size_t>(t)], t, static_cast<long>(b)});
            before += load_[b];
            squaresBefore += static_cast<long double>(load_[b]) * static_cast<long double>(load_[b]);
        }
        for (const std::size_t i : waitingPicked)
            items.push_back({weight_[static_cast<std::size_t>(waiting_[i])], waiting_[i], -1 - static_cast<long>(i)});
        std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.weight > b.weight; });
        std::vector<std::int64_t> weights;
        for (const Item& it : items) weights.push_back(it.weight);

        Packer packer(weights, static_cast<int>(chosen.size()), capacity_, maxPieces_, NodeLimit);
        const bool walk = Pick(2) == 0;
        if (walk) packer.Sample(random_, before);
        packer.Run(before, true);
        const bool better = packer.Found() && packer.BestWeight() > before;
        const bool flatter = packer.Found() && packer.BestWeight() == before && packer.BestSquares() > squaresBefore;
        if (!better && !flatter && !(walk && packer.Sampled())) return;
        // The new contents of the chosen stocks; the picked waiting parts
        // that stay aside keep waiting.
        const std::vector<int>& at = better || !walk ? packer.Best() : packer.SampledPacking();
        for (const std::size_t b : chosen) {
            bins_[b].clear();
            load_[b] = 0;
        }
        std::vector<int> stillWaiting;
        std::vector<bool> picked(waiting_.size(), false);
        for (const std::size_t i : waitingPicked) picked[i] = true;
        for (std::size_t i = 0; i < waiting_.size(); ++i)
            if (!picked[i]) stillWaiting.push_back(waiting_[i]);
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (at[i] < 0) {
                stillWaiting.push_back(items[i].type);
                continue;
            }
            const std::size_t b = chosen[static_cast<std::size_t>(at[i])];
            bins_[b].push_back(items[i].type);
            load_[b] += items[i].weight;
        }
        waiting_ = std::move(stillWaiting);
        std::int64_t waitingWeight = 0;
        for (const int t : waiting_) waitingWeight += weight_[static_cast<std::size_t>(t)];
        if (waitingWeight < leastWaiting_) {
            leastWaiting_ = waitingWeight;
            lastGain_ = moves_;
        }
        TrySpare();
    }

    // Out of a state where repacks gain nothing: the parts of a random stock
    // wait too, and the repacks that follow place them anew.
    void Kick() {
        lastKick_ = moves_;
        const std::size_t b = Pick(bins_.size());
        waiting_.insert(waiting_.end(), bins_[b].begin(), bins_[b].end());
        bins_[b].clear();
        load_[b] = 0;
    }

    // Whether the waiting parts fit the spare stocks; if so they go there.
    void TrySpare() {
        std::int64_t total = 0;
        for (const int t : waiting_) total += weight_[static_cast<std::size_t>(t)];
        if (total > capacity_ * spare_) return;
        std::vector<int> types = waiting_;
        std::stable_sort(types.begin(), types.end(), [&](int a, int b) {
            return weight_[static_cast<std::size_t>(a)] > weight_[static_cast<std::size_t>(b)];
        });
        std::vector<std::int64_t> weights;
        for (const int t : types) weights.push_back(weight_[static_cast<std::size_t>(t)]);
        Packer packer(weights, spare_, capacity_, maxPieces_, 200000);
        packer.Run(total, false);
        if (!packer.Found()) return;
        for (int b = 0; b < spare_; ++b) {
            bins_.emplace_back();
            load_.push_back(0);
        }
        const std::size_t first = bins_.size() - static_cast<std::size_t>(spare_);
        for (std::size_t i = 0; i < types.size(); ++i) {
            bins_[first + static_cast<std::size_t>(packer.Best()[i])].push_back(types[i]);
            load_[first + static_cast<std::size_t>(packer.Best()[i])] += weights[i];
        }
        waiting_.clear();
        done_ = true;
    }

    void Collect(Repacked& r) const {
        MergeStocks(bins_, r);
        r.moves = moves_;
    }

private:
    std::size_t Pick(std::size_t n) { return n <= 1 ? 0 : static_cast<std::size_t>(random_() % n); }

    const Model& m_;
    std::mt19937 random_;
    std::int64_t capacity_ = 0;
    int maxPieces_ = 0;
    std::vector<std::int64_t> weight_;  // per part type: length and saw gap
    std::vector<std::vector<int>> bins_;  // part types on each stock
    std::vector<std::int64_t> load_;
    std::vector<int> waiting_;  // part types of the parts aside
    const int spare_;
    bool done_ = false;
    long moves_ = 0;
    long lastGain_ = 0;  // the last move that left the least length waiting so far
    std::int64_t leastWaiting_ = std::numeric_limits<std::int64_t>::max();
    long lastKick_ = 0;
};


}  // namespace

bool RepackApplies(const Model& m, std::int64_t itemLimit) {
    if (m.stocks.size() != 1 || m.credit > 0 || m.task == nullptr) return false;
    const Task& task = *m.task;
    if (task.gripZone > 0 || task.diffPieces > 0) return false;
    std::int64_t items = 0;
    for (const PartType& t : m.parts) items += t.demand;
    return items <= itemLimit;
}


void MergeStocks(const std::vector<std::vector<int>>& stockTypes, Repacked& r) {
    std::map<Pattern, int> merged;
    for (const std::vector<int>& stock : stockTypes) {
        if (stock.empty()) continue;
        std::map<int, int> counts;
        for (const int t : stock) counts[t] += 1;
        Pattern p{0, {}};
        for (const auto& [type, count] : counts) p.counts.push_back({type, count});
        merged[p] += 1;
    }
    for (const auto& [p, copies] : merged) {
        r.patterns.push_back(p);
        r.copies.push_back(copies);
    }
}

std::vector<int> PackMost(const std::vector<std::int64_t>& weights, int bins, std::int64_t capacity, int maxPieces,
                          std::int64_t atLeast, long nodeLimit) {
    std::vector<std::size_t> order(weights.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return weights[a] > weights[b]; });
    std::vector<std::int64_t> sorted;
    for (const std::size_t i : order) sorted.push_back(weights[i]);
    Packer packer(sorted, bins, capacity, maxPieces, nodeLimit);
    packer.Run(atLeast + 1, false);
    if (!packer.Found()) return {};
    std::vector<int> at(weights.size(), -1);
    for (std::size_t i = 0; i < order.size(); ++i) at[order[i]] = packer.Best()[i];
    return at;
}

Repacked RepackToStocks(const Model& m, const std::vector<Pattern>& start, const std::vector<int>& copies,
                        std::int64_t stocks, Clock::time_point deadline, unsigned seed, long patience) {
    Repacked r;
    if (!RepackApplies(m) || stocks < 1 || stocks > m.stocks[0].quantity) return r;
    // As many as two stocks stay spare: the parts that wait for them give
    // the repacks room to exchange parts.
    Repacker search(m, stocks, static_cast<int>(std::min<std::int64_t>(2, stocks)), seed);
    if (!search.Start(start, copies)) return r;
    search.TrySpare();
    for (long step = 0; !search.Done(); ++step) {
        if (step % 16 == 0 && Clock::now() >= deadline) break;
        if (patience > 0 && search.SinceGain() > patience) break;
        search.Move();
    }
    search.Collect(r);
    if (!search.Done()) return r;
    r.found = true;
    return r;
}

}  // namespace cqcut::patterns::detail

