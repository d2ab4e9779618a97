// LZ4 frames of data blocks: the exact frame header the writer uses, frames of every option the
// format allows from another coder, and bounded output on hostile frames.
#include <random>
#include <string>

#include <gtest/gtest.h>
#include <lz4frame.h>

#include "vorn/kv_store/coding.h"
#include "vorn/kv_store/compress.h"

namespace vorn::kv {
namespace PENLOFT_FILE_LOCAL {

Bytes compress(ByteSpan body) {
    Bytes out;
    compress_block(out, body, CompressionType::LZ4);
    return out;
}

// Seeding with the length makes a sample the same on each run. The repetitive form cycles through
// seven letters and shrinks well, while the other is random bytes that LZ4 cannot shrink.
Bytes sample(size_t len, bool repetitive) {
    std::mt19937 rng{uint32_t(len)};
    Bytes b(len);
    for (size_t i = 0; i < len; ++i)
        b[i] = repetitive ? uint8_t('a' + i % 7) : uint8_t(rng());
    return b;
}

TEST(Lz4Frames, WriterUsesTheFixedHeaderAndBlockSizeCodes) {
    struct Case {
        size_t len;
        uint8_t bd;
    };
    // The writer picks the maximum block size from the body length: up to 64 KB gives 0x40, up to
    // 256 KB gives 0x50, and the row above that gives 0x70, the 4 MB code. The lengths sit on each
    // limit and one byte past it.
    const Case cases[] = {
        {100, 0x40}, {65'536, 0x40}, {65'537, 0x50}, {262'144, 0x50}, {262'145, 0x70}};
    for (const Case& c : cases) {
        const Bytes frame = compress(sample(c.len, true));
        // Seven bytes of header and four of end mark are the least a frame can have, and the
        // slices below rely on them.
        ASSERT_GE(frame.size(), 11u);
        // Four magic bytes, then the FLG byte 0x60: independent blocks with no checksums and no
        // content size.
        EXPECT_EQ(Bytes(frame.begin(), frame.begin() + 5), (Bytes{0x04, 0x22, 0x4D, 0x18, 0x60}));
        EXPECT_EQ(frame[5], c.bd) << c.len;
        // With no content checksum to follow it, the end mark of four zero bytes closes the frame.
        EXPECT_EQ(Bytes(frame.end() - 4, frame.end()), (Bytes{0, 0, 0, 0}));
    }
    // FLG 0x60 with BD 0x40 has the header checksum byte 0x82.
    EXPECT_EQ(compress(sample(10, true))[6], 0x82);
}

TEST(Lz4Frames, IncompressibleBlocksAreStoredRawInsideTheFrame) {
    const Bytes body = sample(1000, false);
    const Bytes frame = compress(body);
    // The size field of the first block follows the seven header bytes. Its top bit marks a block
    // stored uncompressed, and the other bits are the length, 1000.
    EXPECT_EQ(load_u32_le(frame.data() + 7), 1000u | 0x80000000u);
    Bytes back;
    ASSERT_TRUE(decompress_block(back, frame, CompressionType::LZ4, SIZE_MAX));
    EXPECT_EQ(back, body);
}

TEST(Lz4Frames, RoundTripAndTheOtherCoderAgree) {
    // The lengths include an empty body, both sides of 64 KB, and 5,000,000 bytes, which need more
    // than one block even at the 4 MB maximum.
    for (size_t len : {0, 1, 17, 5000, 65'536, 70'000, 300'000, 5'000'000}) {
        for (bool repetitive : {true, false}) {
            const Bytes body = sample(len, repetitive);
            const Bytes frame = compress(body);
            Bytes back{'x'};  // decompression appends
            ASSERT_TRUE(decompress_block(back, frame, CompressionType::LZ4, SIZE_MAX)) << len;
            EXPECT_EQ(Bytes(back.begin() + 1, back.end()), body) << len;

            // The spare room lets a frame that decodes to too much show up as a wrong length, and
            // gives the decoder a real buffer when the body is empty.
            Bytes theirs(body.size() + 16);
            LZ4F_dctx* ctx = nullptr;
            ASSERT_FALSE(LZ4F_isError(LZ4F_createDecompressionContext(&ctx, LZ4F_VERSION)));
            // Both lengths go in as the room available and come back as the bytes written and
            // read. A return value of 0 means that the frame was decoded to its end.
            size_t out_len = theirs.size();
            size_t in_len = frame.size();
            const size_t rest =
                LZ4F_decompress(ctx, theirs.data(), &out_len, frame.data(), &in_len, nullptr);
            LZ4F_freeDecompressionContext(ctx);
            EXPECT_EQ(rest, 0u) << len;
            theirs.resize(out_len);
            EXPECT_EQ(theirs, body) << len;
        }
    }
}

TEST(Lz4Frames, ReaderAcceptsEveryFrameOption) {
    // At 64 KB a block, 600,000 bytes make ten blocks, so in linked mode the later ones can refer
    // back to earlier output.
    const Bytes body = sample(600'000, true);
    // Each of the four bits turns on one choice, with the content checksum and the content size
    // sharing the last. For example, 5 is 1 + 4: 64 KB blocks that are independent and carry
    // checksums.
    for (int options = 0; options < 16; ++options) {
        LZ4F_preferences_t prefs{};
        prefs.frameInfo.blockSizeID = (options & 1) ? LZ4F_max64KB : LZ4F_max4MB;
        prefs.frameInfo.blockMode = (options & 2) ? LZ4F_blockLinked : LZ4F_blockIndependent;
        prefs.frameInfo.blockChecksumFlag =
            (options & 4) ? LZ4F_blockChecksumEnabled : LZ4F_noBlockChecksum;
        prefs.frameInfo.contentChecksumFlag =
            (options & 8) ? LZ4F_contentChecksumEnabled : LZ4F_noContentChecksum;
        prefs.frameInfo.contentSize = (options & 8) ? body.size() : 0;
        Bytes frame(LZ4F_compressFrameBound(body.size(), &prefs));
        const size_t n =
            LZ4F_compressFrame(frame.data(), frame.size(), body.data(), body.size(), &prefs);
        ASSERT_FALSE(LZ4F_isError(n));
        frame.resize(n);
        Bytes back;
        auto done = decompress_block(back, frame, CompressionType::LZ4, SIZE_MAX);
        ASSERT_TRUE(done) << options << ": " << done.error().message();
        EXPECT_EQ(back, body) << options;
    }
}

TEST(Lz4Frames, HostileFramesFailWithTheDecodersMessage) {
    const Bytes good = compress(sample(5000, true));
    // Turns either outcome into one text to compare. The "k" stands for output that was there
    // before the call, which a failed decode has to leave as it was.
    auto failure = [](const Bytes& frame, size_t max_len = SIZE_MAX) {
        Bytes out{'k'};
        auto done = decompress_block(out, frame, CompressionType::LZ4, max_len);
        if (done) return std::string("decoded");
        EXPECT_EQ(out, Bytes{'k'});  // nothing is left behind
        return done.error().message();
    };
    Bytes bad_magic = good;
    bad_magic[0] = 0;
    Bytes bad_header = good;
    // Byte 6 is the header checksum itself, so the header fields stay valid and only the
    // comparison can fail.
    bad_header[6] ^= 1;
    Bytes trailing = good;
    trailing.push_back(0);
    Bytes oversize = good;
    // Bytes 7 to 10 hold the block's size, low byte first, so this sets the highest one. 0x7F
    // leaves the top bit clear, and the block still counts as compressed.
    oversize[10] = 0x7F;  // the first block's size beyond 64 KB
    EXPECT_EQ(failure(bad_magic), "Decode error: (LZ4 frame: unknown frame magic)");
    EXPECT_EQ(failure(bad_header), "Decode error: (LZ4 frame: header checksum mismatch)");
    EXPECT_EQ(failure(trailing), "Decode error: (LZ4 frame: bytes follow the end of the frame)");
    EXPECT_EQ(failure(oversize), "Decode error: (LZ4 frame: a block is larger than its maximum)");
    EXPECT_EQ(failure(Bytes(good.begin(), good.end() - 1)),
              "Decode error: (LZ4 frame: the frame ends early)");
    EXPECT_EQ(failure(good, 4999), "Decode error: (LZ4 frame: content is too large)");
    // The limit is inclusive: a body of 5000 bytes passes at 5000 and fails at 4999.
    EXPECT_EQ(failure(good, 5000), "decoded");
    // A tiny frame cannot claim more output than its bytes can make.
    const Bytes zeros = compress(Bytes(4'000'000, 0));
    // Four million bytes fit in fewer than 20,000, so the size of a frame says little about its
    // output, and the caller's limit has to be checked while decoding.
    EXPECT_LT(zeros.size(), 20'000u);
    EXPECT_EQ(failure(zeros, 196'607), "Decode error: (LZ4 frame: content is too large)");
    // Every truncation fails cleanly.
    for (size_t cut = 0; cut < good.size(); ++cut) {
        // The cuts run from an empty frame to one that lacks just its last byte, so they fall in
        // the header, the block and the end mark.
        EXPECT_NE(failure(Bytes(good.begin(), good.begin() + cut)), "decoded") << cut;
    }
}

}  // namespace
}  // namespace vorn::kv
