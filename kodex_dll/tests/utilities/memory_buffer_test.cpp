// Chunked memory buffers: the 64 KiB limit, chunk changes, alignment, chunks going back to their heap.
#include <gtest/gtest.h>

#include "JB_MemoryBuffer.h"
#include "recovery_test_support.h"

namespace {

TEST(MemoryBuffer, ExactlyOneChunkFitsAndOneByteMoreFails) {
    JB_MemoryBuffer mb;
    char* small = static_cast<char*>(mb.allocate(10));
    ASSERT_NE(small, nullptr);
    // The first chunk has 10 bytes in use, so a request for a full chunk can only be met from a
    // new one.
    char* whole = static_cast<char*>(mb.allocate(JB_MemoryBuffer::CHUNK_SIZE));
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(mb.getChunkCount(), 2u) << "a full chunk does not fit behind 10 used bytes";
    whole[0] = 1;
    whole[JB_MemoryBuffer::CHUNK_SIZE - 1] = 2;  // the whole chunk is ours (ASan would object otherwise)
    testing::internal::CaptureStderr();
    // Outside failsCheck the refusal returns null, prints its condition and leaves a record. No
    // chunk may be opened for it, so the count stays at 2.
    EXPECT_EQ(mb.allocate(JB_MemoryBuffer::CHUNK_SIZE + 1), nullptr);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("(size <= CHUNK_SIZE)"), std::string::npos);
    EXPECT_EQ(kodex_test::takeFailure(), "size <= CHUNK_SIZE");
    EXPECT_TRUE(kodex_test::failsCheck([&] { mb.allocate(JB_MemoryBuffer::CHUNK_SIZE + 1); }));
    EXPECT_EQ(mb.getChunkCount(), 2u);
}

TEST(MemoryBuffer, AllocationsFollowEachOtherUntilTheChunkIsFull) {
    struct Case {
        bool aligned;
        uint32_t first;
        uint32_t gap;
    };
    // With alignment on, 3 bytes take up 4 while 8 stay 8; without it the next allocation starts
    // right behind the last byte.
    const Case cases[] = {{false, 3, 3}, {true, 3, 4}, {true, 8, 8}};
    for (const Case& c : cases) {
        JB_MemoryBuffer mb(c.aligned);
        char* a = static_cast<char*>(mb.allocate(c.first));
        char* b = static_cast<char*>(mb.allocate(5));
        // The distance depends on the first size alone; the 5 bytes asked for second only mark
        // where the next allocation starts.
        EXPECT_EQ(b - a, static_cast<long>(c.gap)) << c.aligned << " " << c.first;
        EXPECT_EQ(mb.getChunkCount(), 1u);
    }
    JB_MemoryBuffer mb;
    // The two requests add up to exactly one chunk, so the single byte after them has to open a
    // second.
    mb.allocate(JB_MemoryBuffer::CHUNK_SIZE - 4);
    mb.allocate(4);
    EXPECT_EQ(mb.getChunkCount(), 1u) << "an allocation that ends at the chunk's end stays in it";
    mb.allocate(1);
    EXPECT_EQ(mb.getChunkCount(), 2u);
}

TEST(MemoryBuffer, FinalizeGivesChunksBackForReuse) {
    JB_MemoryBuffer mb;
    // Each request fills a whole chunk, so the buffer holds three.
    for (int i = 0; i < 3; ++i) mb.allocate(JB_MemoryBuffer::CHUNK_SIZE);
    // The chunk heap is shared, so both counts are read before finalize and compared as
    // differences.
    uint32_t freeBefore = JB_MemoryBuffer::fsHeap->getFreeCount();
    uint32_t buffers = JB_MemoryBuffer::fsHeap->getBufferCount();
    mb.finalize();
    EXPECT_EQ(mb.getChunkCount(), 0u);
    EXPECT_EQ(JB_MemoryBuffer::fsHeap->getFreeCount(), freeBefore + 3);
    // The buffer can be used again after finalize. The three chunks it gave back cover these
    // requests, so the heap has no need to grow.
    for (int i = 0; i < 3; ++i) mb.allocate(JB_MemoryBuffer::CHUNK_SIZE);
    EXPECT_EQ(JB_MemoryBuffer::fsHeap->getBufferCount(), buffers) << "the second model reuses the chunks";
}

}  // namespace
