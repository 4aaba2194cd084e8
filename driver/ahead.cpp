#include "driver/ahead.hpp"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "driver/driver.hpp"
#include "text/files.hpp"
#include "text/posix.hpp"
#include "translate/translate.hpp"

namespace {

// More workers than this do not pay: writing the output listing is then the slow step.
constexpr int MaxWorkers = 3;
// A listing this small is done line by line sooner than threads are started for it.
constexpr std::int64_t SmallListing = 256 * 1024;
// Batches are not taken smaller than this, however long their output lines.
constexpr std::size_t MinTake = 4 * 1024;

// A block of whole lines taken from the input, and what a worker made of it.
struct Batch {
    std::unique_ptr<char[]> storage = InputStorage();
    View lines;                     // the lines, with their line ends, in storage
    TextFile output = OutputBuffer();
    std::int64_t modeIn = 0;        // continueMode taken for the first line
    // The worker's results: the lines from the first on whose output lines are in
    // output, the lines after them, and the mode after them.
    std::size_t translated = 0;
    View rest;
    std::int64_t modeOut = 0;
    // A translated line was a comment only because continueMode was still 0.
    bool dependsOnMode = false;
    bool done = false;
};

// Translates the batch's lines in order until one that only the line-by-line run can
// handle: a line too long, a line not in PCBoard layout, a line whose output lines do
// not fit in the batch's output. Nothing on the way prints or stops the run.
void TranslateBatch(RunState& local, Batch& batch)
{
    batch.output.count = 0;
    local.output = &batch.output;
    local.continueMode = batch.modeIn;
    batch.dependsOnMode = false;
    View lines = batch.lines;
    std::size_t translated = 0;
    while (!lines.empty()) {
        View after = lines;
        const View line = NextLine(after);
        if (line.size() > static_cast<std::size_t>(MaxStringLength) || !(IsOtherLine(line) || IsEntryLine(line)))
            break;
        local.currentLine = line;
        const std::size_t written = batch.output.count;
        const std::int64_t mode = local.continueMode;
        try {
            ClassifyLine(local);
        } catch (const OutputBufferFull&) {
            batch.output.count = written;
            local.continueMode = mode;
            break;
        }
        if (local.continueMode == 0 && IsOtherLine(line)) batch.dependsOnMode = true;
        lines = after;
        ++translated;
    }
    batch.translated = translated;
    batch.rest = lines;
    batch.modeOut = local.continueMode;
}

// Translates the first count lines of the batch here, into the output listing: the
// lines handled before the run stopped within the batch.
void WriteFirstLines(RunState& run, const Batch& batch, std::size_t count)
{
    View lines = batch.lines;
    for (std::size_t i = 0; i < count; ++i) {
        run.currentLine = NextLine(lines);
        ClassifyLine(run);
    }
}

class Ahead {
public:
    Ahead(RunState& run, int workers) : run_(run), batches_(static_cast<std::size_t>(workers) + 1)
    {
        locals_.resize(static_cast<std::size_t>(workers));
        for (RunState& local : locals_) local.basePath = run.basePath;
        modeKnown_ = run.continueMode;
        // The output buffers go round through the batches: the memory of the run is the
        // same whether it is long enough for all of them to come round or not.
        TouchOutputBuffers(*run.output);
        threads_.reserve(locals_.size());
        const BreakSignalsBlocked quiet;
        for (RunState& local : locals_) {
            try {
                threads_.emplace_back([this, &local] { Work(local); });
            } catch (const std::system_error&) {
                break;
            }
        }
    }

    ~Ahead() { StopWorkers(); }

    Ahead(const Ahead&) = delete;
    Ahead& operator=(const Ahead&) = delete;

    bool Started() const { return !threads_.empty(); }

    // Commits the batches in the order they were read; where the workers could take
    // no whole lines, handles the next line here and lets them go on.
    void Run()
    {
        std::size_t next = 0;
        for (;;) {
            Batch& batch = batches_[next % batches_.size()];
            {
                std::unique_lock<std::mutex> hold(lock_);
                changed_.wait(hold, [&] { return batch.done || (inputStopped_ && taken_ == next && !reading_); });
                if (!batch.done) {
                    // The input is this thread's until the workers are let go on; they
                    // are all waiting, so an Escape here may close it.
                    hold.unlock();
                    if (AtEnd(*run_.input)) return;
                    HandleNextLine(run_);
                    hold.lock();
                    inputStopped_ = false;
                    modeKnown_ = run_.continueMode;
                    changed_.notify_all();
                    continue;
                }
            }
            Commit(batch);
            {
                const std::lock_guard<std::mutex> hold(lock_);
                batch.done = false;
                committed_ = ++next;
                modeKnown_ = run_.continueMode;
            }
            changed_.notify_all();
        }
    }

private:
    // Lets each worker finish what it is doing and ends it.
    void StopWorkers()
    {
        {
            const std::lock_guard<std::mutex> hold(lock_);
            stop_ = true;
        }
        changed_.notify_all();
        for (std::thread& thread : threads_) {
            if (thread.joinable()) thread.join();
        }
    }

    // The Escape key closes the listings before the run unwinds: the workers, which
    // may be reading the input, are ended first.
    [[noreturn]] void StopOnEscapeHere()
    {
        StopWorkers();
        StopOnEscape();
    }

    // Each worker in turn takes the next block of whole lines from the input into the
    // next free batch, then translates it.
    void Work(RunState& local)
    {
        std::unique_lock<std::mutex> hold(lock_);
        for (;;) {
            changed_.wait(hold, [this] {
                return stop_ || (!reading_ && !inputStopped_ && taken_ - committed_ < batches_.size());
            });
            if (stop_) return;
            Batch& batch = batches_[taken_ % batches_.size()];
            reading_ = true;
            const std::size_t most = takeMost_;
            hold.unlock();
            const bool taken = TakeLines(*run_.input, batch.storage, batch.lines, most);
            hold.lock();
            reading_ = false;
            if (!taken) {
                inputStopped_ = true;
                changed_.notify_all();
                continue;
            }
            ++taken_;
            batch.modeIn = modeKnown_;
            changed_.notify_all();
            hold.unlock();
            TranslateBatch(local, batch);
            hold.lock();
            LearnTakeMost(batch);
            batch.done = true;
            changed_.notify_all();
        }
    }

    // Where the output of a block of lines would not fit in a batch's buffer (long
    // paths over short entries), the blocks are taken smaller: so much input as, at
    // the output-to-input ratio of the batch just translated, fills three quarters of
    // a buffer.
    void LearnTakeMost(const Batch& batch)
    {
        const std::size_t input = batch.lines.size() - batch.rest.size();
        if (input == 0 || batch.output.count == 0) return;
        const double fits = 0.75 * static_cast<double>(batch.output.capacity) * static_cast<double>(input) /
                            static_cast<double>(batch.output.count);
        takeMost_ = fits >= static_cast<double>(SIZE_MAX / 2) ? SIZE_MAX
                                                              : std::max(MinTake, static_cast<std::size_t>(fits));
    }

    // Counts the batch's lines, shows the progress and takes the keys line by line,
    // hands the output lines translated ahead on to the output listing, and handles
    // the lines after them line by line.
    void Commit(Batch& batch)
    {
        RunState& run = run_;
        // Translated in the wrong mode: the lines are handled here instead.
        if (batch.modeIn != run.continueMode && batch.dependsOnMode) {
            batch.translated = 0;
            batch.rest = batch.lines;
        }
        for (std::size_t counted = CountLinesAtOnce(run, batch.translated); counted < batch.translated; ++counted) {
            bool escape;
            try {
                escape = CountLine(run);
            } catch (...) {
                WriteFirstLines(run, batch, counted);
                throw;
            }
            if (escape) {
                WriteFirstLines(run, batch, counted);
                StopOnEscapeHere();
            }
        }
        if (batch.translated > 0) {
            AppendOutput(*run.output, batch.output);
            run.continueMode = std::max(run.continueMode, batch.modeOut);
        }
        while (!batch.rest.empty()) {
            run.currentLine = NextLine(batch.rest);
            if (run.currentLine.size() > static_cast<std::size_t>(MaxStringLength)) RuntimeErrorStop(15);
            if (CountLine(run)) StopOnEscapeHere();
            ClassifyLine(run);
        }
    }

    RunState& run_;
    std::vector<Batch> batches_;
    std::vector<RunState> locals_;  // one for each worker
    std::vector<std::thread> threads_;
    // Guards what follows, and the done flags and the workers' results in the batches.
    std::mutex lock_;
    std::condition_variable changed_;
    std::size_t taken_ = 0;      // batches taken from the input so far
    std::size_t committed_ = 0;  // of them, committed
    bool reading_ = false;       // a worker is taking lines from the input
    bool inputStopped_ = false;  // TakeLines took nothing: the input is left to Run
    std::int64_t modeKnown_ = 0;  // continueMode after the batches committed
    std::size_t takeMost_ = SIZE_MAX;  // the most bytes of lines taken into a batch
    bool stop_ = false;
};

}  // namespace

void TranslateAhead(RunState& run)
{
    const int workers = std::min(MaxWorkers, UsableProcessors() - 1);
    if (workers < 1 || FileLength(*run.input) <= SmallListing) return;
    Ahead ahead(run, workers);
    if (ahead.Started()) ahead.Run();
}
