#include "perfect.h"

#include <algorithm>
#include <limits>
#include <numeric>
#include <random>

namespace cqcut::patterns::detail {

namespace {

constexpr long StartNodes = 100000;  // nodes of the first cover, of all parts
constexpr long StepNodes = 8000;     // nodes of the cover of one step
constexpr std::size_t CompletionsKept = 16;  // exact completions of a part drawn from
constexpr long CompletionNodes = 4000;       // nodes looking for them
constexpr std::size_t MostOpened = 4;        // full stocks opened in one step, at most
constexpr long WarmSteps = 1000;             // steps before the search judges how far its plan is
constexpr long KickAfter = 300;              // steps without less length waiting before a kick
constexpr std::size_t KickStocks = 5;        // full stocks a kick opens, at most half of them
constexpr std::int64_t PerfectItemLimit = 4000;  // parts in all (the exact search recurses once per part)

// The most length of `weights` (longest first) that stocks filled exactly to
// `capacity` take: depth-first, the longest part not yet decided either
// starts a stock, completed exactly by later parts, or stays out. At most
// `maxPieces` parts on a stock. Gives up after `nodeLimit` nodes with the
// best cover so far.
class Cover {
public:
    Cover(const std::vector<std::int64_t>& weights, std::int64_t capacity, int maxPieces, long nodeLimit)
        : w_(weights), capacity_(capacity), maxPieces_(maxPieces), limit_(nodeLimit) {
        used_.assign(w_.size(), 0);
        for (const std::int64_t x : w_) open_ += x;
        total_ = open_;
        after_.assign(w_.size() + 1, 0);
        for (std::size_t j = w_.size(); j > 0; --j) after_[j - 1] = after_[j] + w_[j - 1];
    }

    void Run() { Decide(0); }

    std::int64_t Covered() const { return best_; }
    // Stocks of the best cover, as indices into the weights.
    const std::vector<std::vector<int>>& Bins() const { return bestBins_; }

private:

    bool Spent() { return stop_ || (stop_ = ++nodes_ > limit_); }

    // The first part from `from` on no longer than `left`.
    std::size_t Fitting(std::size_t from, std::int64_t left) const {
        return static_cast<std::size_t>(
            std::lower_bound(w_.begin() + static_cast<std::ptrdiff_t>(from), w_.end(), left, std::greater<>()) - w_.begin());
    }

    // `open_`: length not yet decided (neither on a stock nor out).
    void Decide(std::size_t from) {
        if (Spent()) return;
        while (from < w_.size() && used_[from] != 0) ++from;
        if (covered_ > best_) {
            best_ = covered_;
            bestBins_ = bins_;
            if (best_ == total_) stop_ = true;
        }
        if (from >= w_.size()) return;
        // Even if every open length found its stock.
        if (covered_ + open_ / capacity_ * capacity_ <= best_) return;
        const std::size_t x = from;
        used_[x] = 1;
        open_ -= w_[x];
        bins_.push_back({static_cast<int>(x)});
        Complete(x + 1, capacity_ - w_[x], 1, x);
        bins_.pop_back();
        // Or it stays out.
        used_[x] = 2;
        Decide(x + 1);
        used_[x] = 0;
        open_ += w_[x];
    }

    // Completes the last stock with later parts to exactly `left`.
    void Complete(std::size_t from, std::int64_t left, int pieces, std::size_t first) {
        if (Spent()) return;
        if (left == 0) {
            covered_ += capacity_;
            Decide(first + 1);
            covered_ -= capacity_;
            return;
        }
        if (pieces >= maxPieces_) return;
        std::int64_t tried = -1;
        // Longest first: from the first part that fits, while the parts
        // from there on are long enough together.
        for (std::size_t j = Fitting(from, left); j < w_.size() && after_[j] >= left && !stop_; ++j) {
            if (used_[j] != 0 || w_[j] == tried) continue;
            tried = w_[j];
            // What it leaves must be nothing or fit a part.
            if (w_[j] != left && left - w_[j] < w_.back()) continue;
            used_[j] = 1;
            open_ -= w_[j];
            bins_.back().push_back(static_cast<int>(j));
            Complete(j + 1, left - w_[j], pieces + 1, first);
            bins_.back().pop_back();
            open_ += w_[j];
            used_[j] = 0;
        }
    }

    const std::vector<std::int64_t>& w_;
    const std::int64_t capacity_;
    const int maxPieces_;
    const long limit_;
    std::vector<char> used_;  // 0 open, 1 on a stock, 2 out
    std::vector<std::int64_t> after_;  // the length of the parts from each on
    std::vector<std::vector<int>> bins_, bestBins_;
    std::int64_t open_ = 0, covered_ = 0, best_ = 0, total_ = 0;
    long nodes_ = 0;
    bool stop_ = false;
};

class Perfect {
public:
    Perfect(const Model& m, unsigned seed) : random_(seed) {
        capacity_ = StockRoom(m, 0);
        maxPieces_ = m.task->maxPieces > 0 ? m.task->maxPieces : std::numeric_limits<int>::max();
        for (std::size_t t = 0; t < m.parts.size(); ++t)
            for (std::int64_t q = 0; q < m.parts[t].demand; ++q) {
                weight_.push_back(PartSize(m, static_cast<int>(t)));
                type_.push_back(static_cast<int>(t));
            }
    }

    // Covers the parts in `items` (indices of parts) as well as it can:
    // the full stocks found join the plan, the other parts wait.
    std::int64_t Recover(std::vector<int> items, long nodes, std::vector<std::vector<int>>& full, std::vector<int>& out) {
        std::stable_sort(items.begin(), items.end(), [&](int a, int b) {
            return weight_[static_cast<std::size_t>(a)] > weight_[static_cast<std::size_t>(b)];
        });
        std::vector<std::int64_t> weights;
        for (const int i : items) weights.push_back(weight_[static_cast<std::size_t>(i)]);
        Cover cover(weights, capacity_, maxPieces_, nodes);
        cover.Run();
        std::vector<char> on(items.size(), 0);
        full.clear();
        for (const std::vector<int>& bin : cover.Bins()) {
            std::vector<int> parts;
            for (const int j : bin) {
                on[static_cast<std::size_t>(j)] = 1;
                parts.push_back(items[static_cast<std::size_t>(j)]);
            }
            full.push_back(std::move(parts));
        }
        out.clear();
        for (std::size_t j = 0; j < items.size(); ++j)
            if (on[j] == 0) out.push_back(items[j]);
        return cover.Covered();
    }

    void Start() {
        std::vector<int> all(weight_.size());
        std::iota(all.begin(), all.end(), 0);
        Recover(all, StartNodes, bins_, waiting_);
        order_ = all;
        std::stable_sort(order_.begin(), order_.end(), [&](int a, int b) {
            return weight_[static_cast<std::size_t>(a)] > weight_[static_cast<std::size_t>(b)];
        });
        Index();
    }

    bool Done() const { return waiting_.empty(); }
    long Steps() const { return steps_; }
    std::size_t Waiting() const { return waiting_.size(); }
    std::size_t Parts() const { return weight_.size(); }
    long SinceBest() const { return steps_ - lastBest_; }

    // Opens a few full stocks and covers their parts and the waiting ones
    // anew; kept when no more length waits than before. Every other step
    // aims: a waiting part with an exact completion from anywhere makes a
    // full stock, the stocks that gave the completion are opened.
    void Step() {
        ++steps_;
        if (bins_.empty() || waiting_.empty()) return;
        if (steps_ - lastGain_ > KickAfter) Kick();
        const int opened = 1 + static_cast<int>(Pick(std::min<std::size_t>(MostOpened, bins_.size())));
        std::vector<int> items = waiting_;
        std::vector<std::size_t> chosen;
        std::vector<int> forced;
        if (Pick(2) == 0) {
            const int x = waiting_[Pick(waiting_.size())];
            forced = Completion(x);
            if (!forced.empty()) {
                forced.push_back(x);
                for (const int i : forced) {
                    const int b = binOf_[static_cast<std::size_t>(i)];
                    if (b >= 0 && std::find(chosen.begin(), chosen.end(), static_cast<std::size_t>(b)) == chosen.end()) {
                        chosen.push_back(static_cast<std::size_t>(b));
                        items.insert(items.end(), bins_[static_cast<std::size_t>(b)].begin(), bins_[static_cast<std::size_t>(b)].end());
                    }
                }
            }
        }
        for (int c = static_cast<int>(chosen.size()); c < opened; ++c) {
            const std::size_t b = Pick(bins_.size());
            if (std::find(chosen.begin(), chosen.end(), b) != chosen.end()) continue;
            chosen.push_back(b);
            items.insert(items.end(), bins_[b].begin(), bins_[b].end());
        }
        if (!forced.empty())
            items.erase(std::remove_if(items.begin(), items.end(),
                                       [&](int i) { return std::find(forced.begin(), forced.end(), i) != forced.end(); }),
                        items.end());
        // Equal lengths keep their order in the exact search; a shuffle
        // first makes the steps differ.
        for (std::size_t i = items.size(); i > 1; --i) std::swap(items[i - 1], items[Pick(i)]);
        std::vector<std::vector<int>> full;
        std::vector<int> out;
        Recover(items, StepNodes, full, out);
        if (!forced.empty()) full.push_back(forced);
        if (full.size() < chosen.size()) return;
        std::sort(chosen.begin(), chosen.end(), std::greater<>());
        for (const std::size_t b : chosen) bins_.erase(bins_.begin() + static_cast<std::ptrdiff_t>(b));
        for (std::vector<int>& bin : full) bins_.push_back(std::move(bin));
        waiting_ = std::move(out);
        Index();
        Note();
    }

    void Collect(Repacked& r) const {
        std::vector<std::vector<int>> stockTypes;
        stockTypes.reserve(bins_.size());
        for (const std::vector<int>& bin : bins_) {
            std::vector<int>& types = stockTypes.emplace_back();
            for (const int i : bin) types.push_back(type_[static_cast<std::size_t>(i)]);
        }
        MergeStocks(stockTypes, r);
        r.moves = steps_;
    }

private:
    // Where the steps stall, a kick: a few full stocks opened at random,
    // their parts wait; the steps then go on from there.
    void Kick() {
        const std::size_t count = std::min(KickStocks, bins_.size() / 2);
        for (std::size_t c = 0; c < count; ++c) {
            const std::size_t b = Pick(bins_.size());
            waiting_.insert(waiting_.end(), bins_[b].begin(), bins_[b].end());
            bins_.erase(bins_.begin() + static_cast<std::ptrdiff_t>(b));
        }
        Index();
        least_ = std::numeric_limits<std::int64_t>::max();
        Note();
    }

    // The length waiting: the least since the last kick, and the least of all.
    void Note() {
        std::int64_t left = 0;
        for (const int i : waiting_) left += weight_[static_cast<std::size_t>(i)];
        if (left < least_) {
            least_ = left;
            lastGain_ = steps_;
        }
        if (left < best_) {
            best_ = left;
            lastBest_ = steps_;
        }
    }

    std::size_t Pick(std::size_t n) { return n <= 1 ? 0 : static_cast<std::size_t>(random_() % n); }

    void Index() {
        binOf_.assign(weight_.size(), -1);
        for (std::size_t b = 0; b < bins_.size(); ++b)
            for (const int i : bins_[b]) binOf_[static_cast<std::size_t>(i)] = static_cast<int>(b);
    }

    // Parts other than `x` that fill a stock with it exactly, drawn at
    // random among the first ones found, the longest of them from a random
    // place in the order (longest first) on; empty when none is found.
    std::vector<int> Completion(int x) {
        std::vector<std::vector<int>> found;
        std::vector<int> current;
        long nodes = 0;
        Complete(x, Pick(order_.size()), capacity_ - weight_[static_cast<std::size_t>(x)], current, found, nodes);
        if (found.empty()) return {};
        return found[Pick(found.size())];
    }

    void Complete(int x, std::size_t from, std::int64_t left, std::vector<int>& current,
                  std::vector<std::vector<int>>& found, long& nodes) {
        if (left == 0) {
            found.push_back(current);
            return;
        }
        if (static_cast<int>(current.size()) + 1 >= maxPieces_) return;
        for (std::size_t k = from; k < order_.size() && found.size() < CompletionsKept && ++nodes < CompletionNodes; ++k) {
            const int i = order_[k];
            const std::int64_t wi = weight_[static_cast<std::size_t>(i)];
            if (i == x || wi > left) continue;
            current.push_back(i);
            Complete(x, k + 1, left - wi, current, found, nodes);
            current.pop_back();
        }
    }

    std::mt19937 random_;
    std::int64_t capacity_ = 0;
    int maxPieces_ = 0;
    std::vector<std::int64_t> weight_;  // per part: length and saw gap
    std::vector<int> type_;             // per part
    std::vector<std::vector<int>> bins_;  // full stocks: their parts
    std::vector<int> waiting_;
    std::vector<int> binOf_;  // per part: its full stock, -1 waiting
    std::vector<int> order_;  // parts, longest first
    long steps_ = 0;
    long lastGain_ = 0;  // the step that left the least length waiting since the last kick
    long lastBest_ = 0;  // the step that left the least length waiting of all
    std::int64_t least_ = std::numeric_limits<std::int64_t>::max();
    std::int64_t best_ = std::numeric_limits<std::int64_t>::max();
};

}  // namespace

bool PerfectApplies(const Model& m, std::int64_t stocks) {
    if (!RepackApplies(m, PerfectItemLimit) || stocks < 1 || stocks > m.stocks[0].quantity) return false;
    std::int64_t total = 0;
    for (std::size_t t = 0; t < m.parts.size(); ++t) total += PartSize(m, static_cast<int>(t)) * m.parts[t].demand;
    return total == StockRoom(m, 0) * stocks;
}

Repacked PerfectToStocks(const Model& m, std::int64_t stocks, Clock::time_point deadline, unsigned seed, long stepLimit,
                         long patience, double mostWaiting) {
    Repacked r;
    if (!PerfectApplies(m, stocks)) return r;
    Perfect search(m, seed);
    search.Start();
    while (!search.Done()) {
        if (search.Steps() == WarmSteps &&
            static_cast<double>(search.Waiting()) > mostWaiting * static_cast<double>(search.Parts()))
            return r;
        if (Clock::now() >= deadline) break;
        if (stepLimit > 0 && search.Steps() >= stepLimit) break;
        if (patience > 0 && search.SinceBest() > patience) break;
        search.Step();
    }
    if (!search.Done()) return r;
    search.Collect(r);
    r.found = true;
    return r;
}

}  // namespace cqcut::patterns::detail
