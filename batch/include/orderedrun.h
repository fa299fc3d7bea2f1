#pragma once
// Work on many items with several threads, its results taken in the items'
// order: what a batch writes does not depend on the number of jobs.

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace cellsim::batch {

// Runs work(i) for every i in [0, count) on `jobs` threads (1: all on the
// calling thread) and gives each result to take(i, result) on the calling
// thread, in the order of i, as soon as it and all before it are done. At
// most 2 × jobs results wait to be taken, so memory stays bounded however
// many items there are. An exception from work(i) (a cancelled run, say) is
// thrown from RunInOrder when item i's turn comes, after every result before
// it was taken; so is one from take. The threads then start no new item and
// are joined before RunInOrder returns or throws.
template <class Result>
void RunInOrder(std::size_t count, unsigned jobs, const std::function<Result(std::size_t)>& work,
                const std::function<void(std::size_t, Result&&)>& take)
{
    if (jobs <= 1 || count <= 1) {
        for (std::size_t i = 0; i < count; ++i)
            take(i, work(i));
        return;
    }
    struct Done {
        std::optional<Result> result;
        std::exception_ptr error;
    };
    std::mutex mutex;
    std::condition_variable changed;
    std::map<std::size_t, Done> done; // finished, not yet taken
    std::size_t next = 0;             // the next item to start
    std::size_t taken = 0;            // items taken so far
    bool stop = false;
    const std::size_t window = 2 * static_cast<std::size_t>(jobs);

    const auto worker = [&] {
        std::unique_lock lock(mutex);
        while (true) {
            changed.wait(lock, [&] { return stop || next >= count || next < taken + window; });
            if (stop || next >= count)
                return;
            const std::size_t i = next++;
            lock.unlock();
            Done d;
            try {
                d.result.emplace(work(i));
            } catch (...) {
                d.error = std::current_exception();
            }
            lock.lock();
            done.emplace(i, std::move(d));
            changed.notify_all();
        }
    };

    std::vector<std::thread> threads;
    threads.reserve(jobs);
    for (unsigned k = 0; k < jobs; ++k)
        threads.emplace_back(worker);
    std::exception_ptr failure;
    {
        std::unique_lock lock(mutex);
        while (taken < count) {
            changed.wait(lock, [&] { return done.count(taken) != 0; });
            Done d = std::move(done.at(taken));
            done.erase(taken);
            if (d.error) {
                failure = d.error;
                break;
            }
            lock.unlock();
            try {
                take(taken, std::move(*d.result));
            } catch (...) {
                failure = std::current_exception();
            }
            lock.lock();
            if (failure)
                break;
            ++taken;
            changed.notify_all();
        }
        stop = true;
        changed.notify_all();
    }
    for (std::thread& t : threads)
        t.join();
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace cellsim::batch
