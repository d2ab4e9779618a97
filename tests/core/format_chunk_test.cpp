// The binary file's container: header and frame bytes, splitting, checks, codecs and the zstd
// frames a chunk may hold, whole or damaged.
#include <fstream>
#include <random>

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xxhash.h>
#include <zstd.h>

#include "byte_literals.h"
#include "penloft/core/format/chunk.h"

namespace penloft::core::format {
namespace PENLOFT_FILE_LOCAL {

using test::bytes;
using test::concat;

// value() throws if write_chunk refuses the payload, so a test stops there instead of going on
// with an empty frame.
Bytes framed(std::string_view tag, ByteSpan payload) {
    return write_chunk(tag_value(tag), payload).value();
}

// A frame built by hand, with any codec byte and any check.
Bytes raw_frame(std::string_view tag, uint8_t codec, const Bytes& stored,
                std::optional<uint32_t> check = std::nullopt) {
    // The frame is the stored length in four bytes, low byte first, then four tag bytes, one codec
    // byte, the stored bytes and a four-byte check: 13 bytes around the stored ones.
    Bytes out;
    for (unsigned i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(stored.size() >> (8 * i)));
    out.insert(out.end(), tag.begin(), tag.end());
    out.push_back(codec);
    out.insert(out.end(), stored.begin(), stored.end());
    // The check starts after the length field and covers tag, codec and stored bytes, hence offset
    // 4 and five bytes more than are stored. The length itself is not covered.
    const uint32_t sum = check.value_or(XXH32(out.data() + 4, stored.size() + 5, 0));
    for (unsigned i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(sum >> (8 * i)));
    return out;
}

Bytes zstd_frame(const Bytes& content, bool declare_size = true) {
    ZSTD_CCtx* context = ZSTD_createCCtx();
    // With the flag off the frame does not say how large its content is, which is what the "no
    // size" case needs.
    ZSTD_CCtx_setParameter(context, ZSTD_c_contentSizeFlag, declare_size ? 1 : 0);
    // ZSTD_compressBound is the largest size the result can have, so one call is enough; the
    // buffer is cut to the real length afterwards.
    Bytes out(ZSTD_compressBound(content.size()));
    const size_t n =
        ZSTD_compress2(context, out.data(), out.size(), content.data(), content.size());
    ZSTD_freeCCtx(context);
    out.resize(n);
    return out;
}

// A zstd frame header that declares `size` bytes of content (8-byte size field, single
// segment, no checksum), followed by `blocks`.
Bytes declaring(uint64_t size, const Bytes& blocks) {
    Bytes out = bytes({0x28, 0xB5, 0x2F, 0xFD, 0xE0});
    for (unsigned i = 0; i < 8; ++i)
        out.push_back(static_cast<uint8_t>(size >> (8 * i)));
    return concat({out, blocks});
}

// A real frame of 1 GiB in 32 KiB: 8192 blocks, each one byte repeated 128 KiB times.
Bytes gigabyte_of_runs() {
    Bytes blocks;
    // 2^30 divided by 2^17 gives the 8192 blocks. Each takes three header bytes and the byte to
    // repeat, so 8192 × 4 is 32 KiB.
    constexpr uint32_t block_size = 128 * 1024;
    constexpr size_t count = (size_t{1} << 30) / block_size;
    for (size_t i = 0; i < count; ++i) {
        // Bit 0 marks the last block, the next two bits hold type 1, a repeated byte, and the size
        // starts at bit 3. The headers are 0x100002 and, for the last block, 0x100003, so three
        // bytes hold them.
        const uint32_t header = (i + 1 == count ? 1 : 0) | 1 << 1 | block_size << 3;
        for (unsigned k = 0; k < 3; ++k)
            blocks.push_back(static_cast<uint8_t>(header >> (8 * k)));
        blocks.push_back('x');
    }
    return declaring(uint64_t{1} << 30, blocks);
}

TEST(FormatChunk, HeaderBytes) {
    // Nine fixed bytes come first, then the major and the minor version in two bytes each, low
    // byte first.
    EXPECT_EQ(write_header(1, 2),
              bytes({0x89, 'P', 'L', 'F', 'T', 0x0D, 0x0A, 0x1A, 0x0A, 1, 0, 2, 0}));
    EXPECT_EQ(write_header(0x0201, 0x0403).size(), header_size);
    // For 0x0201 the low byte 0x01 must come first, right behind the nine fixed bytes.
    EXPECT_EQ(write_header(0x0201, 0x0403)[9], 0x01);
}

TEST(FormatChunk, FramesStoreSmallPayloadsAsTheyAre) {
    struct Case {
        std::string_view tag;
        Bytes payload;
        Bytes frame;
    };
    // These frames are compared only up to the end of the payload, 9 bytes plus its length. The
    // check behind it is worked out separately below, so the table need not hold a real one.
    const Case cases[] = {
        {"Head", {}, concat({bytes({0, 0, 0, 0, 'H', 'e', 'a', 'd', 0}), bytes({0, 0, 0, 0})})},
        {"Read", bytes({1, 2, 3}), concat({bytes({3, 0, 0, 0, 'R', 'e', 'a', 'd', 0, 1, 2, 3})})},
    };
    for (const Case& c : cases) {
        const Bytes frame = framed(c.tag, c.payload);
        // The comparisons below reach into the frame by offset, so its size has to hold first.
        ASSERT_EQ(frame.size(), c.payload.size() + frame_overhead);
        EXPECT_TRUE(
            std::equal(c.frame.begin(), c.frame.begin() + 9 + c.payload.size(), frame.begin()))
            << c.tag;
        const uint32_t want = XXH32(frame.data() + 4, c.payload.size() + 5, 0);
        EXPECT_EQ(Bytes(frame.end() - 4, frame.end()),
                  bytes({int(want & 0xFF), int(want >> 8 & 0xFF), int(want >> 16 & 0xFF),
                         int(want >> 24)}));
    }
    // The xxHash32 of "Head" and codec 0 over an empty payload, pinned.
    EXPECT_EQ(framed("Head", {}), raw_frame("Head", 0, {}));
}

TEST(FormatChunk, FramesCompressOnlyWhenThatIsShorter) {
    // 4096 equal bytes shrink under zstd, while 256 random ones would grow by the frame's own
    // header, so the two payloads reach both codecs. The fixed seed gives the same bytes on every
    // run.
    const Bytes repetitive(4096, 'a');
    Bytes random(256);
    std::mt19937 rng(7);
    for (auto& b : random)
        b = static_cast<uint8_t>(rng());
    struct Case {
        const Bytes* payload;
        uint8_t codec;
    };
    for (const Case& c : {Case{&repetitive, codec_zstd}, Case{&random, codec_raw}}) {
        // The chunks borrow the file's bytes: it outlives them.
        const Bytes file = concat({write_header(1, 2), framed("Read", *c.payload)});
        const auto chunks = split_chunks(file);
        ASSERT_TRUE(chunks.has_value());
        ASSERT_EQ(chunks->size(), 1u);
        EXPECT_EQ((*chunks)[0].codec, c.codec);
        EXPECT_TRUE((*chunks)[0].check_ok);
        const auto payload = check_chunk((*chunks)[0]);
        ASSERT_TRUE(payload.has_value());
        EXPECT_TRUE(std::ranges::equal(payload->bytes(), *c.payload));
    }
}

// A chunk appended to a file under way frames and checks itself alone, whatever came before.
TEST(FormatChunk, AppendedChunksAreTheFramesWrittenAlone) {
    const Bytes repetitive(4096, 'a');
    Bytes random(256);
    std::mt19937 rng(11);
    for (auto& b : random)
        b = static_cast<uint8_t>(rng());
    // The file already holds a header and another chunk. A check or a length reckoned from the
    // start of the file instead of the start of the new frame would give different bytes here.
    const Bytes before = concat({write_header(1, 2), framed("Head", bytes({1, 2}))});
    const Bytes* const payloads[] = {&repetitive, &random};
    for (const Bytes* payload : payloads) {
        Bytes file = before;
        ASSERT_TRUE(append_chunk(file, tag_value("Read"), *payload).has_value());
        EXPECT_EQ(file, concat({before, framed("Read", *payload)})) << payload->size();
    }
}

TEST(FormatChunk, SplittingChecksTheHeaderAndTheFrameBoundaries) {
    const Bytes header = write_header(1, 2);
    const Bytes chunk = framed("Head", bytes({1, 2}));
    // `want` is either the number of chunks or the error that splitting returns.
    struct Case {
        std::string name;
        Bytes file;
        std::expected<size_t, FormatError> want;
    };
    // A header without chunks is a valid file, and any minor version is accepted, but a later
    // major one is not. In the last case the claimed length plus 13 bytes of frame would wrap to
    // 12 in 32 bits and seem to fit the 13 bytes present, so the sum must not be done in that
    // width.
    const Case cases[] = {
        {"empty", {}, std::unexpected(FormatError::NotAFile{})},
        {"magic only", Bytes(header.begin(), header.begin() + 9),
         std::unexpected(FormatError::NotAFile{})},
        {"wrong magic", concat({bytes({0x88}), Bytes(header.begin() + 1, header.end())}),
         std::unexpected(FormatError::NotAFile{})},
        {"header only", header, 0},
        {"later major", bytes({0x89, 'P', 'L', 'F', 'T', 0x0D, 0x0A, 0x1A, 0x0A, 2, 0, 7, 0}),
         std::unexpected(FormatError::NewerFormat{2, 7})},
        {"any minor", bytes({0x89, 'P', 'L', 'F', 'T', 0x0D, 0x0A, 0x1A, 0x0A, 1, 0, 0xFF, 0xFF}),
         0},
        {"two chunks", concat({header, chunk, chunk}), 2},
        {"one stray byte", concat({header, chunk, bytes({0})}),
         std::unexpected(FormatError::Truncated{})},
        {"cut check", concat({header, Bytes(chunk.begin(), chunk.end() - 1)}),
         std::unexpected(FormatError::Truncated{})},
        {"length past the end",
         concat({header, bytes({0xFF, 0xFF, 0xFF, 0xFF, 'H', 'e', 'a', 'd', 0, 0, 0, 0, 0})}),
         std::unexpected(FormatError::Truncated{})},
    };
    for (const Case& c : cases) {
        const auto got = split_chunks(c.file);
        if (c.want) {
            ASSERT_TRUE(got.has_value()) << c.name << ": " << got.error().message();
            EXPECT_EQ(got->size(), *c.want) << c.name;
        } else {
            ASSERT_FALSE(got.has_value()) << c.name;
            EXPECT_EQ(got.error(), c.want.error()) << c.name;
        }
    }
    EXPECT_EQ(FormatError(FormatError::NewerFormat{2, 7}).message(),
              "this penloft was written in file format 2.7, by a later version of Penloft; this "
              "version reads format 1");
}

TEST(FormatChunk, SplitChunksBorrowTheirPayloadAndKnowTheirTag) {
    const Bytes file = concat({write_header(1, 2), framed("Step", bytes({9, 8, 7}))});
    const auto chunks = split_chunks(file).value();
    ASSERT_EQ(chunks.size(), 1u);
    EXPECT_EQ(chunks[0].tag, tag_step);
    EXPECT_EQ(chunks[0].length, 3u);
    // The payload pointer lies inside `file`, behind the file header and the frame's four length,
    // four tag and one codec bytes. Nothing is copied, so the file must outlive its chunks.
    EXPECT_EQ(chunks[0].payload.data(), file.data() + header_size + 9);
    EXPECT_EQ(tag_text(chunks[0].tag), "Step");
}

TEST(FormatChunk, DamageIsFoundBeforeTheCodecIsUndone) {
    const Bytes payload(2000, 'x');
    const Bytes good = framed("Read", payload);
    struct Case {
        std::string name;
        size_t flip;  // byte offset within the frame
        Reason want;
    };
    // Offsets 0 to 3 hold the length, 4 to 7 the tag, 8 the codec, and the stored bytes start at
    // 9. A flipped codec must be reported as a failed check too, not as an unknown codec or a
    // failed decompression.
    const Case cases[] = {
        {"tag", 5, reason::check_mismatch},
        {"codec", 8, reason::check_mismatch},
        {"payload", 12, reason::check_mismatch},
        {"check", good.size() - 1, reason::check_mismatch},
    };
    for (const Case& c : cases) {
        Bytes frame = good;
        // The length is left alone, so splitting still finds the frame's end. It returns the
        // damaged chunk with check_ok false, and check_chunk then gives the reason.
        frame[c.flip] ^= 0x01;
        const Bytes file = concat({write_header(1, 2), frame});
        const auto chunks = split_chunks(file).value();
        ASSERT_EQ(chunks.size(), 1u) << c.name;
        EXPECT_FALSE(chunks[0].check_ok) << c.name;
        EXPECT_EQ(check_chunk(chunks[0]).error(), c.want) << c.name;
    }
    // A codec nobody defined, with a check that holds.
    const Bytes file = concat({write_header(1, 2), raw_frame("Read", 2, bytes({1}))});
    EXPECT_EQ(check_chunk(split_chunks(file).value()[0]).error(), reason::unknown_codec);
}

TEST(FormatChunk, ZstdFramesMustDeclareASizeTheyKeep) {
    const Bytes content(3000, 'q');
    const Bytes whole = zstd_frame(content);
    // Each of the three damaged inputs still starts with a header whose size can be read, so they
    // get past the size check and fail in decoding. Two whole frames fail as well, because a chunk
    // holds exactly one.
    Bytes two_frames = concat({whole, whole});
    Bytes cut(whole.begin(), whole.end() - 6);
    Bytes garbage = whole;
    garbage[garbage.size() / 2] ^= 0xFF;
    struct Case {
        std::string name;
        Bytes stored;
        Decoded<size_t> want;
    };
    // zstd_no_size stands for every refusal made on the declared size: none given, no frame to
    // read it from, or one past the cap. zstd_fails means the size was accepted but the data did
    // not keep to it.
    const Case cases[] = {
        {"whole", whole, content.size()},
        {"empty content", zstd_frame({}), 0},
        {"no size", zstd_frame(content, false), std::unexpected(reason::zstd_no_size)},
        {"not a frame", bytes({1, 2, 3, 4, 5, 6}), std::unexpected(reason::zstd_no_size)},
        {"empty", {}, std::unexpected(reason::zstd_no_size)},
        {"past the cap", declaring(max_payload + 1, {}), std::unexpected(reason::zstd_no_size)},
        // Refused from its header alone, though it would decompress.
        {"a real gigabyte", gigabyte_of_runs(), std::unexpected(reason::zstd_no_size)},
        {"a second frame after it", two_frames, std::unexpected(reason::zstd_fails)},
        {"cut short", cut, std::unexpected(reason::zstd_fails)},
        {"garbled", garbage, std::unexpected(reason::zstd_fails)},
    };
    for (const Case& c : cases) {
        const auto got = decompress_frame(c.stored);
        if (c.want) {
            ASSERT_TRUE(got.has_value()) << c.name << ": " << got.error();
            EXPECT_EQ(got->size(), *c.want) << c.name;
        } else {
            EXPECT_EQ(got, std::unexpected(c.want.error())) << c.name;
        }
    }
}

// A frame of many segments with the window 2^`window_log`, declaring `content`, which follows
// as one raw block.
Bytes windowed(unsigned window_log, const Bytes& content) {
    // The window's exponent is stored less 10 in the upper five bits, so a window of 2^30 gives 20
    // << 3, which is 0xA0.
    Bytes out = bytes({0x28, 0xB5, 0x2F, 0xFD, 0xC0, static_cast<uint8_t>((window_log - 10) << 3)});
    for (unsigned i = 0; i < 8; ++i)
        out.push_back(static_cast<uint8_t>(content.size() >> (8 * i)));
    // The set bit marks the last block, type 0 means raw bytes and the size starts at bit 3: three
    // bytes of content give 1 | 24 = 25. A zstd block holds at most 128 KiB, so the content must
    // stay within that.
    const uint32_t block = 1 | static_cast<uint32_t>(content.size()) << 3;
    for (unsigned i = 0; i < 3; ++i)
        out.push_back(static_cast<uint8_t>(block >> (8 * i)));
    return concat({out, content});
}

// Words from a seeded stream: compressible, and different all the way through.
Bytes words(size_t size) {
    std::mt19937 random(7);
    Bytes out;
    out.reserve(size);
    while (out.size() < size) {
        // Words have 2 to 10 letters from a to f. Both loops stop at `size`, so the last word may
        // be cut short and the result is exactly as long as asked.
        const unsigned length = 2 + random() % 9;
        for (unsigned i = 0; i < length && out.size() < size; ++i)
            out.push_back(static_cast<uint8_t>('a' + random() % 6));
        if (out.size() < size) out.push_back(' ');
    }
    return out;
}

Bytes compressed_with_window(const Bytes& content, int window_log, bool long_matching) {
    ZSTD_CCtx* context = ZSTD_createCCtx();
    ZSTD_CCtx_setParameter(context, ZSTD_c_compressionLevel, 3);
    // The window log is a power of two: 24 asks for 16 MiB and 27 for 128 MiB. Long-distance
    // matching lets zstd find repeats far back in such a window.
    ZSTD_CCtx_setParameter(context, ZSTD_c_windowLog, window_log);
    ZSTD_CCtx_setParameter(context, ZSTD_c_enableLongDistanceMatching, long_matching ? 1 : 0);
    Bytes out(ZSTD_compressBound(content.size()));
    const size_t n =
        ZSTD_compress2(context, out.data(), out.size(), content.data(), content.size());
    ZSTD_freeCCtx(context);
    out.resize(n);
    return out;
}

TEST(FormatChunk, FramesWithWindowsPastEightMebibytesRead) {
    // Past 8 MiB, so that the window a writer declares is larger than 8 MiB too.
    const Bytes content = words((size_t{9} << 20) + 5);
    struct Case {
        std::string name;
        Bytes stored;
        Bytes want;
    };
    // The last case goes beyond 128 MiB, the largest window zstd's streaming decoder accepts
    // unless its limit is raised. It is built by hand, so that three bytes of content can declare
    // it.
    const Case cases[] = {
        {"a 16 MiB window", compressed_with_window(content, 24, false), content},
        {"long matching, 128 MiB window", compressed_with_window(content, 27, true), content},
        // zstd holds no more than the declared size, whatever the window says.
        {"a 1 GiB window over three bytes", windowed(30, bytes({'a', 'b', 'c'})),
         bytes({'a', 'b', 'c'})},
    };
    for (const Case& c : cases) {
        const auto got = decompress_frame(c.stored);
        ASSERT_TRUE(got.has_value()) << c.name << ": " << got.error();
        EXPECT_TRUE(*got == c.want) << c.name;
    }
}

TEST(FormatChunk, AForgedSizeReservesNothingBeforeTheDataShowsIt) {
    // A header that declares exactly 1 GiB, then one empty block and nothing more.
    const auto got = decompress_frame(declaring(max_payload, bytes({0, 0, 0})));
    EXPECT_EQ(got, std::unexpected(reason::zstd_fails));
}

TEST(FormatChunk, TheLargestDeclaredSizeIsNotMadeRoomForUpFront) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers reserve more address space than the limit leaves";
#else
    // A frame of many segments (1 KiB window) declaring the cap, with one empty block and no
    // more: decoded in a child whose address space has only the cap to spare.
    Bytes frame = bytes({0x28, 0xB5, 0x2F, 0xFD, 0xC0, 0x00});
    for (unsigned i = 0; i < 8; ++i)
        frame.push_back(static_cast<uint8_t>(max_payload >> (8 * i)));
    frame.insert(frame.end(), {0, 0, 0});
    // The limit on address space cannot be raised back once the hard limit is lowered without
    // privileges, so it is set in a child and the test process keeps its own.
    const pid_t child = ::fork();
    if (child == 0) {
        size_t pages = 0;
        // The first number in statm is the size of the whole address space in pages. The limit
        // becomes that size plus the cap, so a buffer of the full declared size leaves no room for
        // anything else the decoder needs.
        std::ifstream("/proc/self/statm") >> pages;
        const rlim_t room =
            pages * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) + rlim_t{max_payload};
        const rlimit limit{room, room};
        ::setrlimit(RLIMIT_AS, &limit);
        ::_exit(decompress_frame(frame) == std::unexpected(reason::zstd_fails) ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // The child exits with 0 only for the expected error. A different result gives 1, and a child
    // killed by a signal, as after an uncaught allocation failure, does not count as exited.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
#endif
}

// "@" and "[" are the characters just before "A" and just after "Z", so they test both ends of the
// range.
TEST(FormatChunk, CriticalTagsBeginWithACapital) {
    EXPECT_TRUE(is_critical(tag_value("Head")));
    EXPECT_TRUE(is_critical(tag_value("Zzzz")));
    EXPECT_FALSE(is_critical(tag_value("note")));
    EXPECT_FALSE(is_critical(tag_value("@abc")));
    EXPECT_FALSE(is_critical(tag_value("[abc")));
}

TEST(FormatChunk, TagTextReplacesBadUtf8) {
    // E2 82 is a valid start of a longer sequence and becomes one replacement as a whole. ED A0 80
    // would encode a surrogate; no valid sequence starts with ED A0, so each of its three bytes is
    // replaced on its own.
    const std::pair<Bytes, std::string> cases[] = {
        {bytes({'H', 'e', 'a', 'd'}), "Head"},
        {bytes({'A', 0xFF, 'b', 'c'}),
         "A\xEF\xBF\xBD"
         "bc"},
        {bytes({'A', 0xC3, 0xA9, 'c'}),
         "A\xC3\xA9"
         "c"},
        // A cut three-byte sequence is one replacement, then the byte that broke it.
        {bytes({'A', 0xE2, 0x82, 'c'}),
         "A\xEF\xBF\xBD"
         "c"},
        {bytes({0xF0, 0x9F, 0x98, 0x80}), "\xF0\x9F\x98\x80"},
        {bytes({0xED, 0xA0, 0x80, 'x'}),
         "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"
         "x"},
    };
    for (const auto& [four, want] : cases) {
        // A tag holds its first character in the lowest byte, the order in which its bytes stand
        // in the file.
        const uint32_t tag = uint32_t{four[0]} | uint32_t{four[1]} << 8 | uint32_t{four[2]} << 16 |
                             uint32_t{four[3]} << 24;
        EXPECT_EQ(tag_text(tag), want);
    }
}

}  // namespace
}  // namespace penloft::core::format
