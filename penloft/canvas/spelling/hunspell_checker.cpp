/*
 * Answers spelling questions on a worker thread that builds and uses the Hunspell object alone.
 * The checker posts each question as a job that carries its own copy of the text and the sending
 * end of a promise or channel, and the worker runs the jobs one at a time. New words travel in a
 * separate list that the worker empties before it runs a job. The word sets and the generation
 * stay with the caller's thread; the mutex guards just the jobs and the additions.
 */
#include "penloft/canvas/spelling/hunspell_checker.h"

#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <stop_token>
#include <thread>
#include <unordered_set>
#include <utility>

#include <hunspell.hxx>

#include "penloft/canvas/diagnostics.h"
#include "penloft/canvas/spelling/word_cuts.h"
#include "penloft/core/storage/write_replacing.h"

namespace penloft::canvas {
namespace {

// What the worker alone touches.
struct Dictionary {
    Hunspell hunspell;
    std::unordered_set<std::string> ignored;

    Dictionary(const DictionaryFiles& files)
        : hunspell(files.aff.c_str(), files.dic.c_str()) {}

    // Ignored words are kept out of the Hunspell object and matched here byte for byte, so
    // guesses, which asks that object directly, takes no account of them.
    bool spelt_right(std::string_view word) {
        std::string owned(word);
        return ignored.contains(owned) || hunspell.spell(owned);
    }
    SpellRanges misspelt(std::string_view text) {
        return misspelt_words(text, [this](std::string_view word) { return spelt_right(word); });
    }
};

using Job = std::move_only_function<void(Dictionary&)>;

// A file that is missing or cannot be opened gives an empty set, as on a first start. Blank lines
// are skipped and repeated words fall together.
std::set<std::string> read_words(const std::filesystem::path& file) {
    std::set<std::string> words;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty()) words.insert(line);
    }
    return words;
}

const char* env_or_empty(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

}  // namespace

class HunspellChecker::Worker {
public:
    // The saved words are queued before the thread starts, so the worker's first wait ends at once
    // and takes them in ahead of any question.
    Worker(DictionaryFiles files, const std::set<std::string>& learned,
           const std::set<std::string>& ignored) {
        for (const auto& word : learned)
            additions_.emplace_back(word, true);
        for (const auto& word : ignored)
            additions_.emplace_back(word, false);
        // The dictionary loads on the worker, so that opening a window does not wait for it.
        thread_ = std::jthread([this, files = std::move(files)](std::stop_token stop) { run(stop, files); });
    }
    // Only asks for the stop; the join happens when thread_ is destroyed, after this body. A job
    // already running is finished first.
    ~Worker() {
        thread_.request_stop();
        wake_.notify_all();
    }

    // An urgent job goes before the others: somebody waits for it.
    void post(Job job, bool urgent) {
        {
            std::lock_guard lock(mutex_);
            if (urgent) {
                jobs_.push_front(std::move(job));
            } else {
                jobs_.push_back(std::move(job));
            }
        }
        // Notified after the lock is released, so that the woken worker does not run straight into
        // a held mutex.
        wake_.notify_one();
    }
    // Taken in before the next job runs.
    void add_word(std::string word, bool learned) {
        // Does not wake the worker: a word matters only to a later job, and posting that job wakes
        // it.
        std::lock_guard lock(mutex_);
        additions_.emplace_back(std::move(word), learned);
    }

private:
    void run(std::stop_token stop, const DictionaryFiles& files) {
        Dictionary dictionary(files);
        while (true) {
            Job job;
            std::vector<std::pair<std::string, bool>> additions;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, stop, [this] { return !jobs_.empty() || !additions_.empty(); });
                // Looked at before the queue, so jobs still waiting at a stop are never run. They
                // are destroyed with the deque, which breaks their promises.
                if (stop.stop_requested()) return;
                // Words and job are taken under one lock and the words applied first, so a
                // question posted after a word was added is answered with that word known.
                additions = std::exchange(additions_, {});
                if (!jobs_.empty()) {
                    job = std::move(jobs_.front());
                    jobs_.pop_front();
                }
            }
            for (auto& [word, learned] : additions) {
                if (learned) {
                    dictionary.hunspell.add(word);
                } else {
                    dictionary.ignored.insert(std::move(word));
                }
            }
            // A job that fails drops its answer unsent, which its asker takes as a failure.
            try {
                // The job is empty when only additions ended the wait.
                if (job) job(dictionary);
            } catch (...) {
            }
        }
    }

    std::mutex mutex_;
    std::condition_variable_any wake_;
    std::deque<Job> jobs_;
    std::vector<std::pair<std::string, bool>> additions_;
    // Last, so that it stops before the rest goes.
    std::jthread thread_;
};

// The members are built in the order of their declaration: the folder before the sets read from
// it, and both sets before the worker that is given them.
HunspellChecker::HunspellChecker(const DictionaryFiles& dictionary, std::filesystem::path words_folder)
    : words_folder_(std::move(words_folder)),
      learned_(read_words(words_folder_ / kLearnedFile)),
      ignored_(read_words(words_folder_ / kIgnoredFile)),
      worker_(std::make_unique<Worker>(dictionary, learned_, ignored_)) {}

// Defined here because Worker is an incomplete type in the header, and unique_ptr needs the whole
// type to delete it.
HunspellChecker::~HunspellChecker() = default;

SpellRanges HunspellChecker::check(std::string_view text) const {
    std::promise<SpellRanges> promise;
    auto answer = promise.get_future();
    worker_->post([promise = std::move(promise), text = std::string(text)](Dictionary& dictionary) mutable {
        promise.set_value(dictionary.misspelt(text));
    }, true);
    // A job that threw or was never run destroys its promise, and get then throws future_error.
    // The caller receives an empty list.
    try {
        return answer.get();
    } catch (const std::future_error&) {
        return {};
    }
}

ReadyOrPending HunspellChecker::check_if_ready(std::string_view text) const {
    auto [sender, receiver] = ui::oneshot<SpellRanges>();
    // The text is copied because this call returns before the worker reads it; a view could dangle
    // by then. The job goes to the back of the queue, behind earlier sweeps and any waiting
    // caller.
    worker_->post([sender = std::move(sender), text = std::string(text)](Dictionary& dictionary) mutable {
        sender.send(dictionary.misspelt(text));
    }, false);
    return std::move(receiver);
}

std::vector<std::string> HunspellChecker::guesses(std::string_view word) const {
    std::promise<std::vector<std::string>> promise;
    auto answer = promise.get_future();
    worker_->post([promise = std::move(promise), word = std::string(word)](Dictionary& dictionary) mutable {
        promise.set_value(dictionary.hunspell.suggest(word));
    }, true);
    try {
        return answer.get();
    } catch (const std::future_error&) {
        return {};
    }
}

void HunspellChecker::learn(std::string_view word) {
    keep(learned_, kLearnedFile, word, true);
}

void HunspellChecker::ignore(std::string_view word) {
    keep(ignored_, kIgnoredFile, word, false);
}

void HunspellChecker::keep(std::set<std::string>& words, std::string_view file, std::string_view word,
                           bool learned) {
    // The files hold one word per line, so a word with a line break in it would read back as two.
    if (word.empty() || word.find_first_of("\r\n") != std::string_view::npos) return;
    // The worker gets the word before the generation moves on, so whatever is asked under the new
    // generation is answered with it. Both happen even for a word already in the set; only the
    // file is then left alone.
    worker_->add_word(std::string(word), learned);
    ++generation_;
    if (!words.emplace(word).second) return;
    std::string bytes;
    for (const auto& kept : words)
        bytes += kept + "\n";
    std::error_code error;
    // The error is not looked at here; the result of the write below decides whether a line is
    // reported.
    std::filesystem::create_directories(words_folder_, error);
    const auto path = words_folder_ / file;
    const auto written = core::storage::write_replacing(
        path, vorn::ByteSpan(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    if (!written) {
        write_diagnostic("spelling: could not save " + path.string() + ": " + written.error().message() + "\n");
    }
}

// Returns null when no dictionary is found, so the caller must be ready to go without a checker.
std::shared_ptr<WordChecker> open_word_checker(const std::filesystem::path& words_folder) {
    const std::string language =
        dictionary_language(env_or_empty("LC_ALL"), env_or_empty("LC_MESSAGES"), env_or_empty("LANG"));
    auto files = find_dictionary(language, dictionary_folders(env_or_empty("DICPATH")));
    if (!files) {
        write_diagnostic("spelling: " + files.error().message() + "\n");
        return nullptr;
    }
    return std::make_shared<HunspellChecker>(*files, words_folder);
}

}  // namespace penloft::canvas
