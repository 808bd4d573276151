// One call of the library as the fuzzer sees it, and its byte form.
//
// The byte form is read front to back; bytes that are missing read as 0:
//   u8 kind (0 grouped, 1 per-piece, 2 scan; modulo 3)
//   u8 ErrorMsgs selector (modulo 4: 0, 1, 2, -1)
//   18 x i32 settings, CostOptim .. RunMsgMode, in call order
//   6 x i32 target figures (RetUtilization, RetUsedCost, RetLayouts, RetCuts, RetStocksUsed, RetPartsUsed)
//   the input arrays in call order, each as its element 0 (i32, or i16 for
//   the quantity arrays) followed by the elements 1 .. size - 1.
// An array's size, and so the heap block the library gets, is its count + 2
// (element 0, the data, the transfer-check value), the count clamped to
// -1 .. capacity + 1: a count above the capacity still gets a block that
// ends right behind it. The scan's three stock arrays are the exception: they
// hold a range, not a count, and always have their full capacity, so each is
// its element 0 followed by elements 1 .. 11, whatever element 0 says.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace cqcut_fuzz {

enum class Kind : std::uint8_t { Grouped = 0, Pieces = 1, Scan = 2 };

inline constexpr int SettingCount = 18;
inline constexpr int TargetCount = 6;
// Names of the setting positions used by the checks.
enum Setting {
    CostOptim, IgnoreLast, Intensity, ReduceLays, PrefShort, DiffStocks, DiffPieces, MaxPieces, StockBundle,
    ReusLength, ReusAbility, GapItIt, GapItEnd, GapGripEnd, OptimTime, IterMult, LayByMark, RunMsgMode
};

// Arrays of a grouped call or a scan: StockGrLth, StockGrCst, PartGrLth,
// PartGrMrkID in the 32-bit slots and StockGrQty, PartGrQty in the 16-bit
// ones; of a per-piece call: StockLength, StockCost, PartLength, PartMarkID.
struct Call {
    Kind kind = Kind::Grouped;
    std::int32_t errorMsgs = 0;
    std::array<std::int32_t, SettingCount> settings{};
    std::array<std::int32_t, TargetCount> targets{};
    std::array<std::vector<std::int32_t>, 4> a32;
    std::array<std::vector<std::int16_t>, 2> a16;
};

// Capacity (largest count) of the input arrays of a call.
inline int Capacity32(Kind kind, int index) {
    if (kind == Kind::Pieces) return 100;
    return index < 2 ? 10 : 20;
}
inline int Capacity16(int index) { return index == 0 ? 10 : 20; }

// Elements 0..11 of the scan's stock arrays (stock-group capacity 10 + 2).
inline constexpr std::size_t ScanStockSlots = 12;

inline std::size_t BlockSize(std::int64_t count, int capacity) {
    return static_cast<std::size_t>(std::clamp<std::int64_t>(count, -1, capacity + 1) + 2);
}

class Reader {
public:
    Reader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    template <typename T>
    T Take() {
        T v{};
        std::uint8_t bytes[sizeof(T)] = {};
        const std::size_t n = std::min(sizeof(T), size_ - pos_);
        if (n > 0) std::memcpy(bytes, data_ + pos_, n);
        pos_ += n;
        std::memcpy(&v, bytes, sizeof(T));
        return v;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

template <typename T>
std::vector<T> TakeArray(Reader& in, int capacity) {
    const T count = in.Take<T>();
    std::vector<T> a(BlockSize(count, capacity));
    a[0] = count;
    for (std::size_t i = 1; i < a.size(); ++i) a[i] = in.Take<T>();
    return a;
}

template <typename T>
std::vector<T> TakeFixed(Reader& in, std::size_t size) {
    std::vector<T> a(size);
    for (T& v : a) v = in.Take<T>();
    return a;
}

inline Call Decode(const std::uint8_t* data, std::size_t size) {
    Reader in(data, size);
    Call c;
    c.kind = static_cast<Kind>(in.Take<std::uint8_t>() % 3);
    static constexpr std::int32_t msgs[] = {0, 1, 2, -1};
    c.errorMsgs = msgs[in.Take<std::uint8_t>() % 4];
    for (auto& s : c.settings) s = in.Take<std::int32_t>();
    for (auto& t : c.targets) t = in.Take<std::int32_t>();
    if (c.kind == Kind::Pieces) {
        for (int i = 0; i < 4; ++i) c.a32[static_cast<std::size_t>(i)] = TakeArray<std::int32_t>(in, 100);
    } else if (c.kind == Kind::Scan) {
        c.a32[0] = TakeFixed<std::int32_t>(in, ScanStockSlots);
        c.a32[1] = TakeFixed<std::int32_t>(in, ScanStockSlots);
        c.a16[0] = TakeFixed<std::int16_t>(in, ScanStockSlots);
        c.a32[2] = TakeArray<std::int32_t>(in, 20);
        c.a32[3] = TakeArray<std::int32_t>(in, 20);
        c.a16[1] = TakeArray<std::int16_t>(in, 20);
    } else {
        // Call order: StockGrLth, StockGrCst, StockGrQty, PartGrLth, PartGrMrkID, PartGrQty.
        c.a32[0] = TakeArray<std::int32_t>(in, 10);
        c.a32[1] = TakeArray<std::int32_t>(in, 10);
        c.a16[0] = TakeArray<std::int16_t>(in, 10);
        c.a32[2] = TakeArray<std::int32_t>(in, 20);
        c.a32[3] = TakeArray<std::int32_t>(in, 20);
        c.a16[1] = TakeArray<std::int16_t>(in, 20);
    }
    return c;
}

class Writer {
public:
    template <typename T>
    void Put(T v) {
        std::uint8_t bytes[sizeof(T)];
        std::memcpy(bytes, &v, sizeof(T));
        out_.insert(out_.end(), bytes, bytes + sizeof(T));
    }
    template <typename T>
    void PutArray(const std::vector<T>& a) {
        for (const T& v : a) Put(v);
    }
    // Exactly size elements: the array's own, then zeros.
    template <typename T>
    void PutFixed(const std::vector<T>& a, std::size_t size) {
        for (std::size_t i = 0; i < size; ++i) Put(i < a.size() ? a[i] : T{});
    }
    const std::vector<std::uint8_t>& Bytes() const { return out_; }

private:
    std::vector<std::uint8_t> out_;
};

// The byte form of a call (arrays must already have their block sizes; the
// scan's stock arrays are padded with zeros to their full capacity).
inline std::vector<std::uint8_t> Encode(const Call& c) {
    Writer w;
    w.Put(static_cast<std::uint8_t>(c.kind));
    w.Put(static_cast<std::uint8_t>(c.errorMsgs == 0 ? 0 : c.errorMsgs == 1 ? 1 : c.errorMsgs == 2 ? 2 : 3));
    for (auto s : c.settings) w.Put(s);
    for (auto t : c.targets) w.Put(t);
    if (c.kind == Kind::Pieces) {
        for (const auto& a : c.a32) w.PutArray(a);
    } else if (c.kind == Kind::Scan) {
        w.PutFixed(c.a32[0], ScanStockSlots);
        w.PutFixed(c.a32[1], ScanStockSlots);
        w.PutFixed(c.a16[0], ScanStockSlots);
        w.PutArray(c.a32[2]);
        w.PutArray(c.a32[3]);
        w.PutArray(c.a16[1]);
    } else {
        w.PutArray(c.a32[0]);
        w.PutArray(c.a32[1]);
        w.PutArray(c.a16[0]);
        w.PutArray(c.a32[2]);
        w.PutArray(c.a32[3]);
        w.PutArray(c.a16[1]);
    }
    return w.Bytes();
}

}  // namespace cqcut_fuzz
