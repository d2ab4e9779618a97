// Files shaped to cost a reader far more than their size read within a bound on memory that no
// writer's file comes near: in a child process whose address space has a gigabyte to spare.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>

#include <gtest/gtest.h>

#include "hostile_inputs.h"
#include "penloft/core/docx/read.h"
#include "penloft/core/markdown/read.h"
#include "penloft/core/rtf/reader.h"

namespace penloft::core {
namespace PENLOFT_FILE_LOCAL {

// This is 2^30, or 1,073,741,824 bytes. The one is made an rlim_t before the shift, so the shift
// and later sum stay in that type.
constexpr rlim_t gigabyte = rlim_t{1} << 30;

// Whether `read` answers true in a child whose address space may grow by a gigabyte at most.
bool holds_within_a_gigabyte(const std::function<bool()>& read) {
    // The limit is set in a child because a lowered hard limit cannot be raised again by an
    // ordinary process; each call gets a fresh child and leaves the test runner's own limits
    // alone.
    const pid_t child = ::fork();
    if (child == 0) {
        size_t pages = 0;
        // The first field of statm is the whole mapped size in pages. RLIMIT_AS counts what is
        // already mapped, so the gigabyte must be added on top of it.
        std::ifstream("/proc/self/statm") >> pages;
        const rlim_t room = pages * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) + gigabyte;
        const rlimit limit{room, room};
        ::setrlimit(RLIMIT_AS, &limit);
        ::_exit(read() ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child ended by a signal fails WIFEXITED, and one whose read answered false exits with 1.
    // Both come back as false here.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(HostileImports, MarkdownNestingReadsWithinAGigabyte) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers reserve more address space than the limit leaves";
#else
    // Depths differ so that the texts come out at similar sizes, about 0.9 to 1.3 million bytes.
    // For example "**" costs 4 bytes to open and 4 to close, so 150,000 levels make 1.2 million.
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"emphasis", test::nested_delimiters("*", 200'000)},
        {"strong", test::nested_delimiters("**", 150'000)},
        {"strikethrough", test::nested_delimiters("~~", 150'000)},
        {"underscores", test::nested_delimiters("_", 200'000)},
        {"emphasis tags", test::nested_tags("em", 100'000)},
        {"block quotes", test::nested_quotes(300'000)},
        {"list items", test::nested_list_markers(300'000)},
        {"links", test::nested_links(200'000)},
    };
    for (const auto& c : cases) {
        // The blocks live and die in the child; the answer alone crosses back, as the exit status.
        // It asks for a last block with a line in it, not for particular text.
        EXPECT_TRUE(holds_within_a_gigabyte([&] {
            const std::vector<import::Block> blocks = markdown::read(c.text);
            return !blocks.empty() && !blocks.back().lines.empty();
        })) << c.what;
    }
#endif
}

TEST(HostileImports, WordAndRtfShapesReadWithinAGigabyte) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers reserve more address space than the limit leaves";
#else
    // A successful read gives an empty reason, so the comparison with an error message fails
    // instead of touching an error that is not there.
    const auto reason = [](const import::ReadResult& read) {
        return read ? std::string() : read.error().message();
    };
    const auto text_of = [](const import::ReadResult& read) {
        return read && !read->empty() ? read->front().lines.front() : std::string();
    };
    EXPECT_TRUE(holds_within_a_gigabyte([&] {
        return reason(docx::read(test::crowded_run_docx(300'000))) ==
               "could not import : an element in word/document.xml has more than 10000 "
               "attributes";
    })) << "attributes";
    // Exactly 10,000 attributes must still read: the bound refuses more than that number, not the
    // number itself.
    EXPECT_TRUE(holds_within_a_gigabyte([&] {
        return text_of(docx::read(test::crowded_run_docx(10'000))) == "x";
    })) << "attributes within the bound";
    // Style s0 leads to s1 and so on to s99999, whose base s100000 is not defined. The 2,000 runs
    // of one "x" each must come back as a single line of 2,000 characters.
    EXPECT_TRUE(holds_within_a_gigabyte([&] {
        return text_of(docx::read(test::style_chain_docx(100'000, 2'000))).size() == 2'000;
    })) << "a chain of styles";
    // The data holds brace bytes, so the reader has to skip it by its stated count; matching
    // braces through it would lose the "b" that follows the group.
    EXPECT_TRUE(holds_within_a_gigabyte([&] {
        return text_of(rtf::read(vorn::as_bytes(test::binary_rtf(10'000'000)))) == "ab";
    })) << "binary data";
#endif
}

}  // namespace
}  // namespace penloft::core
