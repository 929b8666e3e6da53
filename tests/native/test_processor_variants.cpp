// The one way the composition, the scaler and the DV encoder pick their variants for this
// processor: a table's runnable variants are its entries up to the first the processor cannot
// run, tables are in order (portable first), and each piece of work uses its fastest runnable
// variant.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "common/processor_variants.h"
#include "firewire/dv/block_transform.h"
#include "firewire/dv/colour_conversion.h"
#include "firewire/dv/quantisation.h"
#include "host/document/scaler.h"
#include "module/render/frame_composition.h"

namespace {

using processor::InstructionSet;

struct Variant {
    InstructionSet needs;
};

constexpr Variant kPortableAlone[] = {{InstructionSet::kPortable}};
constexpr Variant kUpToSse2[] = {{InstructionSet::kPortable}, {InstructionSet::kSse2}};
constexpr Variant kUpToAvx2[] = {
    {InstructionSet::kPortable}, {InstructionSet::kSse2}, {InstructionSet::kAvx2}};
constexpr Variant kPortableAndAvx2[] = {{InstructionSet::kPortable}, {InstructionSet::kAvx2}};

static_assert(processor::InOrder(kPortableAlone) && processor::InOrder(kUpToSse2) &&
                  processor::InOrder(kUpToAvx2) && processor::InOrder(kPortableAndAvx2),
              "in order");
constexpr Variant kVectorFirst[] = {{InstructionSet::kSse2}, {InstructionSet::kAvx2}};
constexpr Variant kFastestFirst[] = {
    {InstructionSet::kPortable}, {InstructionSet::kAvx2}, {InstructionSet::kSse2}};
constexpr Variant kTwice[] = {{InstructionSet::kPortable}, {InstructionSet::kPortable}};
static_assert(!processor::InOrder(kVectorFirst) && !processor::InOrder(kFastestFirst) &&
                  !processor::InOrder(kTwice),
              "out of order");

bool HasAvx2() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}

TEST(ProcessorVariants, TheRunnableOnesAreTheTablesEntriesUpToTheFirstThatCannotRun) {
    const int avx2 = HasAvx2() ? 1 : 0;
    struct Case {
        const char* table;
        processor::Variants<Variant> runnable;
        int count;
    };
    const Case cases[] = {
        {"portable alone", processor::RunnableOf(kPortableAlone), 1},
        {"portable, SSE2", processor::RunnableOf(kUpToSse2), 2},
        {"portable, SSE2, AVX2", processor::RunnableOf(kUpToAvx2), 2 + avx2},
        {"portable, AVX2", processor::RunnableOf(kPortableAndAvx2), 1 + avx2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.runnable.count, c.count) << c.table;
        EXPECT_EQ(c.runnable.portable().needs, InstructionSet::kPortable) << c.table;
        EXPECT_EQ(&c.runnable.fastest(), c.runnable.begin() + c.count - 1) << c.table;
    }
    EXPECT_EQ(processor::Runs(InstructionSet::kAvx2), HasAvx2());
    EXPECT_TRUE(processor::Runs(InstructionSet::kSse2));
}

TEST(ProcessorVariants, AreNamedByTheInstructionSetTheyNeed) {
    EXPECT_STREQ(processor::NameOf(InstructionSet::kPortable), "portable");
    EXPECT_STREQ(processor::NameOf(InstructionSet::kSse2), "SSE2");
    EXPECT_STREQ(processor::NameOf(InstructionSet::kAvx2), "AVX2");
}

// Every piece of work with vector variants uses the fastest this processor runs, so that the
// tests that compare each runnable variant with the portable one have run what is used.
TEST(ProcessorVariants, EachPieceOfWorkUsesTheFastestThisProcessorRuns) {
    const InstructionSet fastest = HasAvx2() ? InstructionSet::kAvx2 : InstructionSet::kSse2;
    struct Case {
        const char* work;
        InstructionSet portable, used, expected;
    };
    const Case cases[] = {
        {"row packing", frame_math::RunnableRowPackers().portable().needs,
         frame_math::RunnableRowPackers().fastest().needs, fastest},
        {"colour conversion", dv25::RunnableColourConverters().portable().needs,
         dv25::RunnableColourConverters().fastest().needs, fastest},
        {"block transform", dv25::RunnableBlockTransformers().portable().needs,
         dv25::RunnableBlockTransformers().fastest().needs, fastest},
        {"quantisation", dv25::RunnableBlockQuantisers().portable().needs,
         dv25::RunnableBlockQuantisers().fastest().needs, fastest},
        {"scaled reads", stand_in::RunnableScaleLoops().portable(),
         stand_in::RunnableScaleLoops().fastest(), InstructionSet::kSse2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.portable, InstructionSet::kPortable) << c.work;
        EXPECT_STREQ(processor::NameOf(c.used), processor::NameOf(c.expected)) << c.work;
    }
}

}  // namespace
