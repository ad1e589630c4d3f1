/*
 * Load requests pass from posters through a bounded queue to one worker, which moves them into a
 * list of its own and decodes from the back of that list. A poster pushes its entry first and sets
 * the wake signal afterwards. The worker looks at the signal again after each job, so a cancel or
 * quit takes effect between two decodes and not in the middle of one. Posting before `start` does
 * nothing, and a quit leaves the loads still pending undecoded.
 */
#include "engine/modules/sampler/files/SampleLoaderThread.h"

#include "engine/modules/sampler/files/InMemorySampleData.h"
#include "engine/modules/sampler/files/InMemorySampleDataRegistry.h"
#include "framework/threading/Executionner.h"

#include <chrono>
#include <utility>

namespace Vor {

SampleLoaderThread::SampleLoaderThread()
{
    // A job's sample leaves the registry when its last holder lets go, which may be this
    // worker: the registry is made first so that it outlives the worker (singletons go in
    // the reverse order of their making).
    InMemorySampleDataRegistry::instance();
}

SampleLoaderThread::~SampleLoaderThread()
{
    // If `start` never ran there is no queue and the quit is dropped, but then there is no worker
    // to join either, since `start` makes the queue before the thread.
    postQuit();
    if (thread.joinable())
        thread.join();
    queue.reset();
    pending.clear();
}

SampleLoaderThread& SampleLoaderThread::instance()
{
    return *Vudarar::Executionner<SampleLoaderThread>::getInstance();
}

void SampleLoaderThread::start(std::uint32_t capacity)
{
    if (queue == nullptr)
        queue = std::make_unique<Vudarar::LockFreeQueue<QueueData>>(capacity < kMinCapacity ? kDefaultCapacity
                                                                                             : capacity);
    if (!thread.joinable())
        thread = std::thread([this] { run(); });
}

void SampleLoaderThread::post(QueueData job)
{
    if (queue == nullptr)
        return;
    while (!queue->push(job))
        std::this_thread::sleep_for(std::chrono::milliseconds(kFullQueueWaitMs));
    wake.set();
}

void SampleLoaderThread::postLoad(std::shared_ptr<InMemorySampleData> data, std::shared_ptr<FileSystem> fileSystem,
                                  bool planar, std::uint64_t owner)
{
    QueueData job;
    job.data = std::move(data);
    job.command = Load;
    job.owner = owner;
    job.fileSystem = std::move(fileSystem);
    job.planar = planar;
    post(std::move(job));
}

void SampleLoaderThread::cancelJobs(std::uint64_t owner)
{
    QueueData job;
    job.command = Cancel;
    job.owner = owner;
    post(std::move(job));
}

void SampleLoaderThread::postQuit()
{
    QueueData job;
    job.command = Quit;
    post(std::move(job));
}

bool SampleLoaderThread::drain()
{
    bool quit = false;
    queue->drain([&](QueueData& entry) {
        switch (entry.command) {
        case Load:
            pending.push_back(std::move(entry));
            break;
        case Cancel:
            for (std::size_t i = 0; i < pending.size();) {
                if (pending[i].owner == entry.owner) {
                    // The last entry fills the gap and `i` stays where it is, so the moved entry
                    // is tested as well. Loads that the same owner queued after the cancel are not
                    // in `pending` yet and survive it.
                    pending[i] = std::move(pending.back());
                    pending.pop_back();
                } else {
                    ++i;
                }
            }
            break;
        default:
            quit = true;
            break;
        }
    });
    return quit;
}

void SampleLoaderThread::run()
{
    for (;;) {
        wake.wait();
        bool quit = drain();
        while (!quit && !pending.empty()) {
            {
                // The inner block ends the job's hold on its sample and file system before the
                // worker looks for new commands.
                QueueData job = std::move(pending.back());
                pending.pop_back();
                // A sample nobody else holds is dropped undecoded with the job.
                if (job.data != nullptr && job.data.use_count() >= 2 && !job.data->isReady()) {
                    if (beforeDecode)
                        beforeDecode(*job.data);
                    job.data->load(job.fileSystem.get(), job.planar);
                }
            }
            if (wake.poll())
                quit = drain();
        }
        if (quit)
            return;
    }
}

} // namespace Vor
