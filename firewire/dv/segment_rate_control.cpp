#include "firewire/dv/segment_rate_control.h"

#include <cmath>

#include "firewire/dv/bit_scan.h"
#include "firewire/dv/float4.h"
#include "firewire/dv/quantisation.h"
#include "firewire/dv/vlc.h"

namespace dv25 {
namespace {

constexpr int kMacroblocks = 5;
constexpr int kBlocksPerMb = kSegmentBlocks / kMacroblocks;
constexpr int kNoLimit = kBlockSamples;
constexpr int kDefaultClass = 2;

constexpr bool SameSteps(const AreaShifts& a, const AreaShifts& b) {
    for (int area = 0; area < kAreas; ++area) {
        if (a.shift[area] != b.shift[area]) return false;
    }
    return true;
}

// The step tables whose shift in `area` is at least `shift`, bit t for table t; shift
// kStepShifts is none.
struct TablesByShift {
    uint32_t atLeast[kAreas][kStepShifts + 1];
};

constexpr TablesByShift MakeTablesByShift() {
    TablesByShift tables{};
    for (int area = 0; area < kAreas; ++area) {
        for (int shift = 0; shift <= kStepShifts; ++shift) {
            for (int t = 0; t < kStepTables; ++t) {
                if (kShiftsOfTable.steps[t].shift[area] >= shift) {
                    tables.atLeast[area][shift] |= 1u << t;
                }
            }
        }
    }
    return tables;
}

constexpr TablesByShift kTablesByShift = MakeTablesByShift();

// For each QNO and class, its step table and the first table with the same steps, looked up
// at once: pairs of QNOs share their steps, and a block's cost depends on its steps alone, so
// the cache keeps one cost for each.
struct TablesOfChoices {
    uint8_t table[kFinestQno + 1][kClasses];
    uint8_t firstOfSameSteps[kFinestQno + 1][kClasses];
};

constexpr TablesOfChoices MakeTablesOfChoices() {
    TablesOfChoices tables{};
    for (int qno = 0; qno <= kFinestQno; ++qno) {
        for (int blockClass = 0; blockClass < kClasses; ++blockClass) {
            const int t = StepTable(qno, blockClass);
            int same = 0;
            while (!SameSteps(kShiftsOfTable.steps[same], kShiftsOfTable.steps[t])) ++same;
            tables.table[qno][blockClass] = uint8_t(t);
            tables.firstOfSameSteps[qno][blockClass] = uint8_t(same);
        }
    }
    return tables;
}

constexpr TablesOfChoices kTablesOfChoices = MakeTablesOfChoices();

// Evaluations of every (block, steps) met during the search, each made once. Only the
// flags of which are known start cleared: the costs are written before they are read.
class CostCache {
public:
    explicit CostCache(const CoefficientBlock (&blocks)[kSegmentBlocks]) : blocks_(blocks) {
        for (int b = 0; b < kSegmentBlocks; ++b) codable_[b] = CodableTables(blocks[b]);
    }

    const BlockCost& Get(int block, int blockClass, int qno) {
        const int table = kTablesOfChoices.firstOfSameSteps[qno][blockClass];
        BlockCost& cost = costs_[block][table];
        const uint32_t flag = 1u << table;
        if ((known_[block] & flag) == 0) {
            cost = EvaluateBlock(blocks_[block], table);
            known_[block] |= flag;
        }
        return cost;
    }

    bool Codable(int block, int blockClass, int qno) const {
        return (codable_[block] >> kTablesOfChoices.table[qno][blockClass] & 1) != 0;
    }

private:
    static_assert(kStepTables <= 32, "one flag word per block");
    const CoefficientBlock (&blocks_)[kSegmentBlocks];
    uint32_t codable_[kSegmentBlocks];  // CodableTables of each block
    uint32_t known_[kSegmentBlocks] = {};
    BlockCost costs_[kSegmentBlocks][kStepTables];
};

// The finest class from `start` on that can code the block at this QNO; class 3 always can.
int CodableClass(const CostCache& cache, int block, int start, int qno) {
    int blockClass = start;
    while (blockClass < kCoarsestClass && !cache.Codable(block, blockClass, qno)) ++blockClass;
    return blockClass;
}

struct State {
    int qno[kMacroblocks];
    int blockClass[kSegmentBlocks];
    int bits;
    int blocksCounted;  // the blocks `bits` covers: all, unless they passed the space first
};

// Sets the state's bits to the AC bits of all blocks, or, once they pass the segment's space,
// to the bits so far: more than the space is all a search needs to know of a choice that
// cannot fit.
void CountBits(CostCache& cache, State& state) {
    state.bits = 0;
    int b = 0;
    for (; b < kSegmentBlocks && state.bits <= kSegmentAcBits; ++b) {
        state.bits += cache.Get(b, state.blockClass[b], state.qno[b / kBlocksPerMb]).bits;
    }
    state.blocksCounted = b;
}

// Where the search starts each block: luma in the default class, chroma in the coarsest,
// so that busy colour cannot drag a macroblock's luma to a coarser QNO; the refinement moves
// chroma finer where bits remain.
int SearchStartClass(int block) {
    return block % kBlocksPerMb < kLumaBlocks ? kDefaultClass : kCoarsestClass;
}

// Uniform choices from coarse to fine: level 0 puts every block in the coarsest class at
// QNO 0; level l > 0 puts every macroblock at QNO l - 1 with blocks in their start class
// (or the coarsest, where it cannot code them).
constexpr int kUniformLevels = kFinestQno + 2;

State Uniform(CostCache& cache, int level) {
    const int qno = level == 0 ? 0 : level - 1;
    State state;
    for (int m = 0; m < kMacroblocks; ++m) state.qno[m] = qno;
    for (int b = 0; b < kSegmentBlocks; ++b) {
        state.blockClass[b] =
            level == 0 ? kCoarsestClass : CodableClass(cache, b, SearchStartClass(b), qno);
    }
    CountBits(cache, state);
    return state;
}

// The bits all blocks would take, from those counted.
double WholeBits(const State& state) {
    return double(state.bits) * kSegmentBlocks / state.blocksCounted;
}

// Each uniform level coarser takes about this share of the bits of the one before it (0.87 to
// 0.92 on busy pictures); this share makes the search probe fewest levels on them.
constexpr double kBitsKeptPerLevel = 0.9;

// The level between `low` (fits, or -1 when none is known to) and `high` (does not fit) where
// the bits probably meet the space: bits shrink by about the same share per level, so their
// logarithm is interpolated between the two, or, with no `low`, followed down from `high`.
int GuessedLevel(int low, double lowBits, int high, double highBits) {
    const double space = std::log(double(kSegmentAcBits));
    const double levels = low < 0 ? (std::log(highBits) - space) / -std::log(kBitsKeptPerLevel)
                                  : (std::log(highBits) - space) /
                                        (std::log(highBits) - std::log(lowBits)) * (high - low);
    const int guess = high - int(std::ceil(levels));
    const int lowest = low < 0 ? 0 : low + 1;
    return guess < lowest ? lowest : (guess > high - 1 ? high - 1 : guess);
}

// The finest uniform level whose bits fit; false when not even level 0 fits. Bits grow with
// the level, so the search narrows the levels between one that fits and one that does not,
// probing where the bits of the two suggest the boundary lies.
bool FindUniform(CostCache& cache, State& state) {
    state = Uniform(cache, kUniformLevels - 1);
    if (state.bits <= kSegmentAcBits) return true;
    int low = -1, high = kUniformLevels - 1;
    double lowBits = 0.0, highBits = WholeBits(state);
    while (high - low > 1) {
        const int level = GuessedLevel(low, lowBits, high, highBits);
        const State tried = Uniform(cache, level);
        if (tried.bits <= kSegmentAcBits) {
            low = level;
            lowBits = tried.bits;
            state = tried;
        } else {
            high = level;
            highBits = WholeBits(tried);
        }
    }
    return low >= 0;
}

// How much the refinement counts a block's error: luma twice as much as colour difference.
// The eye resolves detail in brightness far better than in colour, so a busy segment's
// leftover bits go to luma first: on busy pictures that gains 0.2 to 0.4 dB of luma for as
// much of colour, which stays well above what other encoders keep.
constexpr float kLumaErrorWeight = 2.0f;

struct ErrorWeights {
    float ofBlock[kSegmentBlocks];
};

constexpr ErrorWeights MakeErrorWeights() {
    ErrorWeights weights{};
    for (int b = 0; b < kSegmentBlocks; ++b) {
        weights.ofBlock[b] = b % kBlocksPerMb < kLumaBlocks ? kLumaErrorWeight : 1.0f;
    }
    return weights;
}

constexpr ErrorWeights kErrorWeights = MakeErrorWeights();

float ErrorWeight(int block) { return kErrorWeights.ofBlock[block]; }

// One refinement: a macroblock one QNO finer, or one block one class finer; errorDelta is
// weighted by ErrorWeight.
struct Move {
    int macroblock = -1;  // when >= 0, raise this macroblock's QNO
    int block = -1;       // otherwise lower this block's class
    int newClass[kBlocksPerMb] = {};
    int bitsDelta = 0;
    float errorDelta = 0.0f;
};

bool MacroblockMove(CostCache& cache, const State& state, int m, Move& move) {
    const int qno = state.qno[m];
    if (qno == kFinestQno) return false;
    move = Move{};
    move.macroblock = m;
    for (int i = 0; i < kBlocksPerMb; ++i) {
        const int b = m * kBlocksPerMb + i;
        const int blockClass = CodableClass(cache, b, state.blockClass[b], qno + 1);
        move.newClass[i] = blockClass;
        const BlockCost& before = cache.Get(b, state.blockClass[b], qno);
        const BlockCost& after = cache.Get(b, blockClass, qno + 1);
        move.bitsDelta += after.bits - before.bits;
        move.errorDelta += ErrorWeight(b) * (after.error - before.error);
    }
    return true;
}

bool BlockMove(CostCache& cache, const State& state, int b, Move& move) {
    const int blockClass = state.blockClass[b];
    const int qno = state.qno[b / kBlocksPerMb];
    if (blockClass == 0) return false;
    if (SameSteps(StepShifts(qno, blockClass - 1), StepShifts(qno, blockClass))) return false;
    const BlockCost& after = cache.Get(b, blockClass - 1, qno);
    if (!after.codable) return false;
    const BlockCost& before = cache.Get(b, blockClass, qno);
    move = Move{};
    move.block = b;
    move.bitsDelta = after.bits - before.bits;
    move.errorDelta = ErrorWeight(b) * (after.error - before.error);
    return true;
}

// Better when it removes more error per bit spent; a move that saves bits and error wins.
bool Better(const Move& candidate, const Move& best) {
    if (candidate.bitsDelta <= 0)
        return best.bitsDelta > 0 || candidate.errorDelta < best.errorDelta;
    if (best.bitsDelta <= 0) return false;
    return -candidate.errorDelta * float(best.bitsDelta) >
           -best.errorDelta * float(candidate.bitsDelta);
}

void Apply(const Move& move, State& state) {
    if (move.macroblock >= 0) {
        ++state.qno[move.macroblock];
        for (int i = 0; i < kBlocksPerMb; ++i) {
            state.blockClass[move.macroblock * kBlocksPerMb + i] = move.newClass[i];
        }
    } else {
        --state.blockClass[move.block];
    }
    state.bits += move.bitsDelta;
}

// The candidate moves of a state: one per macroblock, then one per block. A macroblock's
// move depends only on its QNO and classes, a block's only on its class and its
// macroblock's QNO, so applying a move leaves the others as they were: a macroblock's move
// makes its own and its blocks' again, a block's move its own and its macroblock's.
class Moves {
public:
    Moves(CostCache& cache, const State& state) {
        for (int m = 0; m < kMacroblocks; ++m) RemakeMacroblock(cache, state, m);
    }

    void RemakeAfter(const Move& applied, CostCache& cache, const State& state) {
        if (applied.macroblock >= 0) {
            RemakeMacroblock(cache, state, applied.macroblock);
            return;
        }
        // `applied` may be one of the moves made again here: read it first.
        const int b = applied.block;
        const int m = b / kBlocksPerMb;
        valid_[m] = MacroblockMove(cache, state, m, moves_[m]);
        valid_[kMacroblocks + b] = BlockMove(cache, state, b, moves_[kMacroblocks + b]);
    }

    // The best of the moves that remove error and still fit, in their order; null when
    // there is none.
    const Move* Best(const State& state) const {
        const Move* best = nullptr;
        for (int i = 0; i < kMacroblocks + kSegmentBlocks; ++i) {
            const Move& candidate = moves_[i];
            if (!valid_[i] || candidate.errorDelta >= 0.0f) continue;
            if (state.bits + candidate.bitsDelta > kSegmentAcBits) continue;
            if (best == nullptr || Better(candidate, *best)) best = &candidate;
        }
        return best;
    }

private:
    void RemakeMacroblock(CostCache& cache, const State& state, int m) {
        valid_[m] = MacroblockMove(cache, state, m, moves_[m]);
        for (int b = m * kBlocksPerMb; b < (m + 1) * kBlocksPerMb; ++b) {
            valid_[kMacroblocks + b] = BlockMove(cache, state, b, moves_[kMacroblocks + b]);
        }
    }

    Move moves_[kMacroblocks + kSegmentBlocks];
    bool valid_[kMacroblocks + kSegmentBlocks];
};

// Spends the bits the uniform choice left over where they remove the most error.
void Refine(CostCache& cache, State& state) {
    Moves moves(cache, state);
    while (const Move* best = moves.Best(state)) {
        Apply(*best, state);
        moves.RemakeAfter(*best, cache, state);
    }
}

// The non-zero amplitudes of a block at the coarsest steps, as a chain that can be cut at
// its end: what each code costs, and the error that cutting it adds.
struct Tail {
    int count;
    uint8_t position[kBlockSamples];
    uint8_t bits[kBlockSamples];
    float errorAdded[kBlockSamples];
};

int AreaOf(int scanPosition) {
    int area = 0;
    while (scanPosition >= kAreaStart[area + 1]) ++area;
    return area;
}

int BuildTail(const CoefficientBlock& block, int qno, int blockClass, Tail& tail) {
    int32_t amplitude[kBlockSamples];
    uint64_t nonZero = QuantiseBlock(block, StepTable(qno, blockClass), kNoLimit, amplitude);
    const AreaShifts steps = StepShifts(qno, blockClass);
    const float* errorScale = ErrorScale();
    tail.count = 0;
    int bits = kEndOfBlockBits;
    int last = 0;
    while (nonZero != 0) {
        const int s = LowestSetBit(nonZero);
        nonZero &= nonZero - 1;
        const float step = float(1 << steps.shift[AreaOf(s)]);
        const float m = block.magnitude[s];
        const float left = m - float(amplitude[s]) * step;
        tail.position[tail.count] = uint8_t(s);
        tail.bits[tail.count] = uint8_t(CodeLength(s - last - 1, amplitude[s]));
        tail.errorAdded[tail.count] = (m * m - left * left) * errorScale[s];
        bits += tail.bits[tail.count];
        ++tail.count;
        last = s;
    }
    return bits;
}

// The blocks that still have codes, keyed by their last code, the next one to cut on top:
// the one whose cut adds the least error per bit saved, the lower block first among equals.
class CutQueue {
public:
    struct Entry {
        float errorAdded;
        int bits;
        int block;
    };

    void Add(const Entry& entry) { entries_[size_++] = entry; }

    void Order() {
        for (int i = size_ / 2 - 1; i >= 0; --i) SiftDown(i);
    }

    bool empty() const { return size_ == 0; }
    const Entry& top() const { return entries_[0]; }

    void ReplaceTop(const Entry& entry) {
        entries_[0] = entry;
        SiftDown(0);
    }

    void RemoveTop() {
        entries_[0] = entries_[--size_];
        SiftDown(0);
    }

private:
    static bool CutsFirst(const Entry& a, const Entry& b) {
        const float costA = a.errorAdded * float(b.bits);
        const float costB = b.errorAdded * float(a.bits);
        return costA < costB || (costA == costB && a.block < b.block);
    }

    void SiftDown(int i) {
        const Entry moving = entries_[i];
        for (;;) {
            int child = 2 * i + 1;
            if (child >= size_) break;
            if (child + 1 < size_ && CutsFirst(entries_[child + 1], entries_[child])) ++child;
            if (!CutsFirst(entries_[child], moving)) break;
            entries_[i] = entries_[child];
            i = child;
        }
        entries_[i] = moving;
    }

    Entry entries_[kSegmentBlocks];
    int size_ = 0;
};

CutQueue::Entry LastCode(const Tail& t, int block) {
    return {t.errorAdded[t.count - 1], t.bits[t.count - 1], block};
}

// Not even the coarsest steps fit: keep them and cut the blocks' last coefficients, each time
// the one that adds the least error per bit saved, until the segment fits.
SegmentQuantisation Truncate(const CoefficientBlock (&blocks)[kSegmentBlocks]) {
    SegmentQuantisation result{};
    Tail tails[kSegmentBlocks];
    int bits = 0;
    for (int b = 0; b < kSegmentBlocks; ++b) {
        result.blockClass[b] = kCoarsestClass;
        bits += BuildTail(blocks[b], 0, kCoarsestClass, tails[b]);
    }
    CutQueue queue;
    for (int b = 0; b < kSegmentBlocks; ++b) {
        if (tails[b].count > 0) queue.Add(LastCode(tails[b], b));
    }
    queue.Order();
    while (bits > kSegmentAcBits && !queue.empty()) {
        const int cut = queue.top().block;
        Tail& t = tails[cut];
        --t.count;
        bits -= t.bits[t.count];
        if (t.count == 0) {
            queue.RemoveTop();
        } else {
            queue.ReplaceTop(LastCode(t, cut));
        }
    }
    for (int b = 0; b < kSegmentBlocks; ++b) {
        const Tail& t = tails[b];
        result.scanLimit[b] = uint8_t(t.count == 0 ? 1 : t.position[t.count - 1] + 1);
    }
    result.bits = bits;
    return result;
}

// Whether `finest` fits, its bits counted through the cache, where the search finds those of
// the luma blocks again: its finest uniform level keeps luma in the same steps.
bool FitsAtFinest(CostCache& cache, const SegmentQuantisation& finest, int& bits) {
    State state;
    for (int m = 0; m < kMacroblocks; ++m) state.qno[m] = finest.qno[m];
    for (int b = 0; b < kSegmentBlocks; ++b) state.blockClass[b] = finest.blockClass[b];
    CountBits(cache, state);
    bits = state.bits;
    return state.bits <= kSegmentAcBits;
}

}  // namespace

// The same test as Codable of each area's peak at each shift, for the four areas at once. An
// amplitude only shrinks as the step grows, so the shifts an area fails at are the smallest
// ones, as many as it fails.
uint32_t CodableTables(const CoefficientBlock& block) {
    const Float4 peaks = Load4(block.areaPeak);
    Int4 failures = Int4{};
    for (int shift = 0; shift < kStepShifts; ++shift) {
        const Int4 amplitude =
            __builtin_convertvector(peaks * kInverseStep[shift] + kRounding, Int4);
        failures -= amplitude > kMaxAmplitude;  // true is -1
    }
    uint32_t tables = ~0u;
    for (int area = 0; area < kAreas; ++area) {
        tables &= kTablesByShift.atLeast[area][failures[area]];
    }
    return tables;
}

FinestFit ExpectedFitAtFinest(const uint64_t (&nonZero)[kSegmentBlocks]) {
    // Measured on busy and mixed pictures: almost every segment whose bound passes 60 % of
    // the space does not fit, and almost every one below it does.
    constexpr int kLikelyFitBound = kSegmentAcBits * 6 / 10;
    // The fewest bits the codes can take: an end-of-block code for each block and the
    // shortest code, three bits, for each amplitude that is not zero.
    constexpr int kShortestCodeBits = 3;
    int amplitudes = 0;
    for (const uint64_t positions : nonZero) amplitudes += __builtin_popcountll(positions);
    const int fewest = kSegmentBlocks * kEndOfBlockBits + kShortestCodeBits * amplitudes;
    if (fewest > kSegmentAcBits) return FinestFit::kCannot;
    return fewest > kLikelyFitBound ? FinestFit::kUnlikely : FinestFit::kLikely;
}

SegmentQuantisation FinestQuantisation(const CoefficientBlock (&blocks)[kSegmentBlocks]) {
    constexpr float kLargestAtStepOne = kMaxAmplitude + 0.5f;
    SegmentQuantisation q{};
    for (int m = 0; m < kMacroblocks; ++m) q.qno[m] = kFinestQno;
    for (int b = 0; b < kSegmentBlocks; ++b) {
        q.blockClass[b] = blocks[b].peak < kLargestAtStepOne ? kDefaultClass : kCoarsestClass;
        q.scanLimit[b] = kNoLimit;
    }
    return q;
}

SegmentQuantisation ChooseSegmentQuantisation(CoefficientBlock (&blocks)[kSegmentBlocks],
                                              const SegmentQuantisation& finest,
                                              bool mayFitAtFinest) {
    for (CoefficientBlock& block : blocks) MeasureAreas(block);
    CostCache cache(blocks);
    int finestBits = 0;
    if (mayFitAtFinest && FitsAtFinest(cache, finest, finestBits)) {
        SegmentQuantisation result = finest;
        result.bits = finestBits;
        return result;
    }
    State state;
    if (!FindUniform(cache, state)) return Truncate(blocks);
    Refine(cache, state);
    SegmentQuantisation result{};
    for (int m = 0; m < kMacroblocks; ++m) result.qno[m] = uint8_t(state.qno[m]);
    for (int b = 0; b < kSegmentBlocks; ++b) {
        result.blockClass[b] = uint8_t(state.blockClass[b]);
        result.scanLimit[b] = kNoLimit;
    }
    result.bits = state.bits;
    return result;
}

}  // namespace dv25
