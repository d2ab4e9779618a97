// One keystroke relayed from one writer to another over a document of about 100,000 words,
// a text per paragraph as the document layer keeps them: the sender's export of what the
// receiver lacks and the receiver's checked import of it. The receiver opened the sender's
// snapshot, as a second window or a joining peer does, so that its history is still stored
// as the snapshot's blocks; a keystroke must cost what it carries, not what they hold.
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench_docs.h"

namespace vorn {
namespace PENLOFT_FILE_LOCAL {

using namespace bench;
using richtext::PosUnit;

constexpr int kParagraphs = 1000;

std::string paragraph_name(int p) {
    return "p" + std::to_string(p);
}

// 1,000 texts of 100 words, a commit per paragraph.
VornDoc hundred_thousand_words() {
    VornDoc doc = writer_doc(1);
    std::string words;
    for (int w = 0; w < 100; ++w)
        words += (w ? " word" : "Word") + std::to_string(w % 10);
    for (int p = 0; p < kParagraphs; ++p) {
        (void)get_text(doc, paragraph_name(p)).insert(0, words, PosUnit::Unicode);
        commit_now(doc);
    }
    return doc;
}

void BM_RelayOneKeystroke(benchmark::State& bm) {
    const VornDoc sender = hundred_thousand_words();
    const VornDoc receiver = writer_doc(2);
    const Result<Bytes, VornEncodeError> snapshot = export_(sender, ExportMode::snapshot());
    if (!snapshot || !import(receiver, *snapshot)) {
        bm.SkipWithError("the snapshot did not load");
        return;
    }
    const TextHandler typed = get_text(sender, paragraph_name(kParagraphs / 2));
    uint64_t at = 300;
    const ImportCheck accept = [](const ImportPreview&) { return true; };
    for (auto _ : bm) {
        bm.PauseTiming();
        const bool inserted = typed.insert(at++, "x", PosUnit::Unicode).has_value();
        commit_now(sender);
        bm.ResumeTiming();
        const Result<Bytes, VornEncodeError> blob =
            export_(sender, ExportMode::updates(vv_of(receiver)));
        if (!inserted || !blob || !import_checked(receiver, *blob, accept)) {
            bm.SkipWithError("the keystroke did not arrive");
            return;
        }
    }
}
BENCHMARK(BM_RelayOneKeystroke)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vorn
