// The buffered channel over ClientSocket, against the other end of a socket pair: big-endian values,
// the 4095-byte output buffer and when it goes out, reassembly of input across receives, and the
// bounds on texts.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <vector>

#include "socket_channel.h"
#include "zvcontroller.h"

namespace {

using Bytes = std::vector<uint8_t>;
using namespace std::chrono_literals;

// Each test gets a fresh socket pair: the global ClientSocket is pointed at one end, and the test
// plays the viewer at the other. Since the channel works on globals, these tests can't run side by
// side in one process.
class Channel : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, ends_), 0);
        ClientSocket.fd = ends_[0];
        ClientSocket.noTimeout = 1;
        // The channel's buffers outlive a test, so bytes left by an earlier one would otherwise
        // turn up on this socket.
        resetChannel();
    }
    void TearDown() override {
        // The global lets go of the descriptor before it is closed, so it never names a closed
        // one.
        ClientSocket.fd = 0;
        close(ends_[0]);
        if (ends_[1] >= 0) close(ends_[1]);
    }
    // Whatever the peer can read right now, without waiting.
    Bytes peerReadsNow() {
        Bytes got;
        uint8_t buffer[65536];
        // With MSG_DONTWAIT, recv gives -1 when nothing is queued and 0 when the channel's end is
        // closed; both end the loop.
        for (ssize_t n; (n = recv(ends_[1], buffer, sizeof buffer, MSG_DONTWAIT)) > 0;)
            got.insert(got.end(), buffer, buffer + n);
        return got;
    }
    void peerSends(const Bytes& bytes) {
        ASSERT_EQ(send(ends_[1], bytes.data(), bytes.size(), 0), ssize_t(bytes.size()));
    }
    void closePeer() {
        close(ends_[1]);
        // The mark keeps TearDown from closing the same number twice, when it could already belong
        // to another open file.
        ends_[1] = -1;
    }

    // The first is the channel's end and the second the peer's; -1 means not open.
    int ends_[2] = {-1, -1};
};

TEST_F(Channel, WritersPutValuesBigEndianAndTextsAfterTheirLength) {
    writeChar(0xAB);
    writeShort(-2);
    writeLong(0x01020304);
    write_Int64(0x0102030405060708LL);
    EXPECT_EQ(writeString("abcd", 3), 3) << "only the first length bytes";
    EXPECT_EQ(peerReadsNow(), Bytes{}) << "nothing leaves before the flush";
    // The values take 1 + 2 + 4 + 8 = 15 bytes, and the text takes 2 for its length and 3 for its
    // characters, which makes 20.
    EXPECT_EQ(FlushSocketOutput(), 20);
    EXPECT_EQ(peerReadsNow(),
              (Bytes{0xAB, 0xFF, 0xFE, 1, 2, 3, 4, 1, 2, 3, 4, 5, 6, 7, 8, 0, 3, 'a', 'b', 'c'}));
}

TEST_F(Channel, FlushOfAnEmptyBufferIsMinusOne) {
    // The result -1 stands for an empty buffer here and for a failed send in the closed-peer test,
    // so the number alone does not tell them apart.
    EXPECT_EQ(FlushSocketOutput(), -1);
    writeChar(1);
    EXPECT_EQ(FlushSocketOutput(), 1);
    EXPECT_EQ(FlushSocketOutput(), -1) << "the flush emptied the buffer";
}

TEST_F(Channel, ABufferLongArrayGoesOutAtOnceAShorterOneWaitsForTheFlush) {
    Bytes full(4095, 0x11), shorter(4094, 0x22);
    EXPECT_EQ(WriteArrayOfChar(full.data(), 4095, 10), 4095);
    EXPECT_EQ(peerReadsNow(), full) << "4095 bytes bypass the buffer";
    EXPECT_EQ(WriteArrayOfChar(shorter.data(), 4094, 10), 4094);
    EXPECT_EQ(peerReadsNow(), Bytes{}) << "4094 bytes are buffered";
    FlushSocketOutput();
    EXPECT_EQ(peerReadsNow(), shorter);
}

TEST_F(Channel, AValueThatDoesNotFitSendsTheBufferedBytesFirst) {
    Bytes filler(4093, 0x33);
    WriteArrayOfChar(filler.data(), 4093, 10);
    // A value is not split between two buffers: 4093 + 4 = 4097 is more than 4095, so all four
    // bytes wait for the next flush.
    writeLong(0x0A0B0C0D);  // 2 bytes of room are left
    EXPECT_EQ(peerReadsNow(), filler) << "the buffered bytes went out, the value starts a new buffer";
    FlushSocketOutput();
    EXPECT_EQ(peerReadsNow(), (Bytes{0x0A, 0x0B, 0x0C, 0x0D}));
}

TEST_F(Channel, ALongPayloadFollowsWhatWasBufferedBeforeIt) {
    Bytes large(10000);
    // Since 7 is odd, the pattern repeats only every 256 bytes, so swapped or shifted pieces show
    // up in the comparison unless they moved by a multiple of 256.
    for (size_t i = 0; i < large.size(); i++) large[i] = static_cast<uint8_t>(i * 7);
    writeChar(0x55);
    // Nobody reads until this call returns, so the socket pair itself has to hold all 10003 bytes.
    EXPECT_EQ(writeString(reinterpret_cast<const char*>(large.data()), 10000), 10000);
    // The length prefix 0x27 0x10 is 39 * 256 + 16 = 10000.
    Bytes expected = {0x55, 0x27, 0x10};
    expected.insert(expected.end(), large.begin(), large.end());
    Bytes got;
    for (int i = 0; i < 100 && got.size() < expected.size(); i++) {
        Bytes more = peerReadsNow();
        got.insert(got.end(), more.begin(), more.end());
        if (more.empty()) std::this_thread::sleep_for(1ms);
    }
    EXPECT_EQ(got, expected) << "stream order holds without a flush";
    EXPECT_EQ(FlushSocketOutput(), -1);
}

TEST_F(Channel, WritersRefuseWhatTheWireCannotCarry) {
    // This is one more than two length bytes can hold; cut to 16 bits it would announce a text of
    // length 0 and put the reader out of step.
    std::string big(65536, 'x');
    EXPECT_EQ(writeString(big.c_str(), 65536), -1) << "a length beyond 16 bits is refused, not cut";
    EXPECT_EQ(writeString("x", -1), -1);
    EXPECT_EQ(WriteArrayOfChar("x", -1, 10), -1);
    EXPECT_EQ(WriteArrayOfChar(nullptr, 4, 10), -1);
    EXPECT_EQ(FlushSocketOutput(), -1) << "a refused write leaves nothing behind";
    // The largest length that fits is still accepted, so the limit is inclusive.
    EXPECT_EQ(writeString(big.c_str(), 65535), 65535);
}

TEST_F(Channel, ASendToAClosedPeerIsDroppedWithoutEndingTheProcess) {
    closePeer();
    writeChar(1);
    EXPECT_EQ(FlushSocketOutput(), -1) << "the failure shows in the flush result only";
    Bytes large(8000, 1);
    // An array this long goes straight to the socket, so its send fails inside this very call, and
    // the result is still the full length.
    EXPECT_EQ(WriteArrayOfChar(large.data(), 8000, 10), 8000) << "writers do not report send failures";
}

TEST_F(Channel, ReadersTakeBigEndianValues) {
    // Read in order, these are 7F for the char, FF FE for the short (-2), 80 00 00 01 for the
    // long, seven FF and F0 for the 64-bit value (-16), and 42 for the last char.
    peerSends({0x7F, 0xFF, 0xFE, 0x80, 0, 0, 1, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xF0, 0x42});
    int16_t s;
    int32_t l;
    int64_t q;
    uint8_t c;
    ASSERT_EQ(readChar(&c), 1);
    EXPECT_EQ(c, 0x7F);
    ASSERT_EQ(readShort(&s), 1);
    EXPECT_EQ(s, -2);
    ASSERT_EQ(readLong(&l), 1);
    EXPECT_EQ(l, static_cast<int32_t>(0x80000001));
    ASSERT_EQ(read_Int64(&q), 1);
    EXPECT_EQ(q, -16);
    ASSERT_EQ(readChar(&c), 1);
    EXPECT_EQ(c, 0x42);
}

TEST_F(Channel, AValueSplitAcrossReceivesIsReassembled) {
    std::thread peer([this] {
        peerSends({0x01, 0x02, 0x03});
        std::this_thread::sleep_for(50ms);
        peerSends({0x04, 0x05});
        std::this_thread::sleep_for(50ms);
        // The first three bytes complete the value (3 + 2 + 3 = 8), and the other two are already
        // the next short.
        peerSends({0x06, 0x07, 0x08, 0xAA, 0xBB});
    });
    int64_t q;
    ASSERT_EQ(read_Int64(&q), 1);
    EXPECT_EQ(q, 0x0102030405060708LL);
    int16_t s;
    ASSERT_EQ(readShort(&s), 1) << "the surplus of the last receive stays for the next read";
    EXPECT_EQ(static_cast<uint16_t>(s), 0xAABB);
    peer.join();
}

TEST_F(Channel, AReadLongerThanTheBufferTakesSeveralReceives) {
    Bytes sent(10000);
    // The pattern's period of 251 does not divide 4095, so a piece lost or repeated at the edge of
    // a buffer breaks the sequence.
    for (size_t i = 0; i < sent.size(); i++) sent[i] = static_cast<uint8_t>(i % 251);
    // The peer sends from its own thread, because a send that fills the socket's queue blocks
    // until the channel reads.
    std::thread peer([&] { peerSends(sent); });
    Bytes got(10000);
    EXPECT_EQ(ReadArrayOfChar(got.data(), 10000, 10), 10000);
    EXPECT_EQ(got, sent);
    peer.join();
}

TEST_F(Channel, StringsMustFitTheirBufferWithTheirZero) {
    std::string ninetyNine(99, 'a'), hundred(100, 'b');
    Bytes wire = {0, 99};
    wire.insert(wire.end(), ninetyNine.begin(), ninetyNine.end());
    // Only two of the announced 100 characters are sent. The length alone decides, so the refusal
    // must come without waiting for the text.
    wire.insert(wire.end(), {0, 100, 'b', 'b'});
    peerSends(wire);
    char buffer[100];
    EXPECT_EQ(readString(buffer, sizeof buffer), 99);
    EXPECT_EQ(std::string(buffer), ninetyNine);
    EXPECT_EQ(readString(buffer, sizeof buffer), -1) << "100 bytes and a zero do not fit 100";
    uint8_t c;
    ASSERT_EQ(readChar(&c), 1);
    EXPECT_EQ(c, 'b') << "a rejected text stays unread";
}

TEST_F(Channel, StringLengthsOfZeroOrBelowAreRejected) {
    // These are two bare lengths with no text behind them. A length of 0 is refused here, whereas
    // readBoundedText accepts it.
    peerSends({0, 0, 0x80, 0x00});
    char buffer[100];
    EXPECT_EQ(readString(buffer, sizeof buffer), -1);
    EXPECT_EQ(readString(buffer, sizeof buffer), -1) << "0x8000 is negative as a signed length";
    EXPECT_FALSE(channelInputFailed()) << "a refused length is not a broken link";
}

TEST_F(Channel, BoundedTextsDropWhatDoesNotFitAndStayInStep) {
    Bytes wire = {0, 150};
    wire.insert(wire.end(), 150, 'z');
    wire.insert(wire.end(), {0x80, 0x01});
    // The length 0x8001 is 32769, which would be negative as a signed short. The text has to be
    // consumed in full even though it is dropped, or the next length would be taken from its
    // middle.
    wire.insert(wire.end(), 0x8001, 'y');
    wire.insert(wire.end(), {0, 2, 'o', 'k', 0, 0, 0x5A});
    std::thread peer([&] { peerSends(wire); });
    char buffer[100];
    EXPECT_EQ(readBoundedText(buffer, sizeof buffer), kTextTooLong);
    EXPECT_EQ(readBoundedText(buffer, sizeof buffer), kTextTooLong)
        << "the length is the wire's unsigned 16 bits";
    EXPECT_EQ(readBoundedText(buffer, sizeof buffer), 2);
    EXPECT_STREQ(buffer, "ok");
    EXPECT_EQ(readBoundedText(buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "") << "an empty text is a text";
    uint8_t c;
    ASSERT_EQ(readChar(&c), 1);
    EXPECT_EQ(c, 0x5A);
    peer.join();
}

TEST_F(Channel, AClosedPeerFailsEveryReader) {
    peerSends({0x01});
    closePeer();
    int16_t s;
    EXPECT_EQ(readShort(&s), 0) << "one byte arrived, the second never will";
    EXPECT_TRUE(channelInputFailed());
    uint8_t c;
    // The failure lasts: the single byte that did arrive is not handed out by this smaller read
    // either.
    EXPECT_EQ(readChar(&c), 0);
    uint8_t id;
    EXPECT_FALSE(readMessageId(&id));
}

TEST_F(Channel, ASilentPeerFailsAReadAtItsTimeOut) {
    peerSends({0x01});
    char buffer[4];
    auto start = std::chrono::steady_clock::now();
    // The one-second limit applies although SetUp set noTimeout to 1, so a message that stops
    // halfway can't hold the reader for good.
    EXPECT_EQ(ReadArrayOfChar(buffer, 4, 1), -1);
    auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, 900ms);
    EXPECT_LT(waited, 5s);
    EXPECT_TRUE(channelInputFailed());
}

TEST_F(Channel, TheNextMessageIdWaitsForTheViewerAndThenUsesWhatIsBuffered) {
    std::thread peer([this] {
        std::this_thread::sleep_for(1200ms);  // beyond a one-second read limit
        peerSends({CO_REQUEST_SNAPSHOT, 0x01});
    });
    uint8_t id;
    // A quiet viewer is not a broken link, so the wait for an id goes on past the limit that ends
    // a read in the middle of a message.
    ASSERT_TRUE(readMessageId(&id));
    EXPECT_EQ(id, CO_REQUEST_SNAPSHOT);
    // Both bytes came in a single send, so this id is served although the peer sends nothing more.
    ASSERT_TRUE(readMessageId(&id)) << "the rest of a receive serves the next id";
    EXPECT_EQ(id, 0x01);
    peer.join();
}

}  // namespace
