#include "eventlist/row_text_buckets.h"

#include "capture/parallel_blocks.h"
#include "eventlist/background_release.h"
#include "eventlist/bucket_entries.h"
#include "eventlist/bulk_allocator.h"
#include "eventlist/file_order_pass.h"
#include "files/checked_file.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace rowtext {

namespace {

constexpr std::uint32_t kNoRow = UINT32_MAX;
// Entries a worker gathers for one bucket before writing them.
constexpr std::size_t kWriteBytes = std::size_t(64) << 10;
// A bucket is read in pieces of this size, with a look at the cancel request between.
constexpr std::size_t kReadBytes = std::size_t(4) << 20;
constexpr std::size_t kRowsBetweenChecks = std::size_t(1) << 20;

// The buckets' files. Each name is removed as soon as the file is made: the
// open descriptor keeps it, and nothing stays behind on any path.
class BucketFiles
{
public:
    explicit BucketFiles(std::size_t count) : m_fds(count, -1), m_sizes(new std::atomic<std::uint64_t>[count]) { }
    ~BucketFiles()
    {
        for (int fd : m_fds) {
            if (fd >= 0)
                ::close(fd);
        }
    }
    BucketFiles(const BucketFiles &) = delete;
    BucketFiles &operator=(const BucketFiles &) = delete;

    std::size_t count() const { return m_fds.size(); }

    // 0 or the errno of the file that could not be made.
    int create(const capture::FilePlace &scratch)
    {
        for (std::size_t bucket = 0; bucket < m_fds.size(); ++bucket) {
            const capture::FilePlace place = files::temporaryPlaceBeside(scratch);
            m_fds[bucket] = capture::createPrivateFile(place);
            if (m_fds[bucket] < 0)
                return errno;
            m_sizes[bucket].store(0, std::memory_order_relaxed);
            if (!capture::removeFile(place))
                return errno;
        }
        return 0;
    }

    // Appends bytes to a bucket; workers append to one bucket at once, each
    // at a place of its own. 0 or the errno of the failed write.
    int append(std::size_t bucket, std::string_view bytes)
    {
        std::uint64_t at = m_sizes[bucket].fetch_add(bytes.size(), std::memory_order_relaxed);
        while (!bytes.empty()) {
            const ssize_t written = ::pwrite(m_fds[bucket], bytes.data(), bytes.size(), off_t(at));
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
                return written < 0 ? errno : ENOSPC;
            bytes.remove_prefix(std::size_t(written));
            at += std::uint64_t(written);
        }
        return 0;
    }

    // The whole of a bucket into out: 0, ECANCELED or the errno of the failed
    // read. Its pieces are read on every core: one read at a time waits for
    // the disk a piece after another, at a quarter of what it gives to several.
    int read(std::size_t bucket, std::string &out, const capture::JobProgress *progress) const
    {
        const std::uint64_t size = m_sizes[bucket].load(std::memory_order_relaxed);
        out.resize(std::size_t(size));
        std::atomic<int> failed { 0 };
        parallel::forEachBlock(std::size_t(size), kReadBytes, [&](std::size_t begin, std::size_t end) {
            for (std::size_t at = begin; at < end;) {
                if (capture::cancelRequested(progress)) {
                    failed.store(ECANCELED);
                    return false;
                }
                const ssize_t got = ::pread(m_fds[bucket], out.data() + at, end - at, off_t(at));
                if (got < 0 && errno == EINTR)
                    continue;
                if (got <= 0) {
                    failed.store(got < 0 ? errno : EIO);
                    return false;
                }
                at += std::size_t(got);
            }
            return true;
        });
        return failed.load();
    }

    // A bucket read back: its pages go at once, its blocks on a thread of
    // their own (freeing blocks may wait for the disk to discard them).
    void drop(std::size_t bucket)
    {
        ::posix_fadvise(m_fds[bucket], 0, 0, POSIX_FADV_DONTNEED);
        files::closeInBackground(std::make_shared<const files::HeldFile>(m_fds[bucket]));
        m_fds[bucket] = -1;
    }

private:
    std::vector<int> m_fds;
    std::unique_ptr<std::atomic<std::uint64_t>[]> m_sizes;
};

// The entries a worker gathers for each bucket.
struct Outbox
{
    explicit Outbox(std::size_t buckets) : pending(buckets) { }
    std::vector<std::string> pending; // by bucket
};

// Outboxes for the runs of the pass: a run takes one and gives it back when
// it ends, so there are no more than there are workers, and what they hold
// stays for the next run on any core.
class Outboxes
{
public:
    explicit Outboxes(std::size_t buckets) : m_buckets(buckets) { }

    class Lease
    {
    public:
        explicit Lease(Outboxes &from) : m_from(from)
        {
            std::lock_guard lock(from.m_mutex);
            if (from.m_free.empty()) {
                from.m_all.push_back(std::make_unique<Outbox>(from.m_buckets));
                box = from.m_all.back().get();
            } else {
                box = from.m_free.back();
                from.m_free.pop_back();
            }
        }
        ~Lease()
        {
            std::lock_guard lock(m_from.m_mutex);
            m_from.m_free.push_back(box);
        }
        Lease(const Lease &) = delete;
        Lease &operator=(const Lease &) = delete;

        Outbox *box;

    private:
        Outboxes &m_from;
    };

    // Writes what every outbox still holds (once no run is going on).
    int flush(BucketFiles &files)
    {
        for (const auto &box : m_all) {
            for (std::size_t bucket = 0; bucket < box->pending.size(); ++bucket) {
                if (int error = files.append(bucket, box->pending[bucket]))
                    return error;
                box->pending[bucket] = std::string();
            }
        }
        return 0;
    }

private:
    const std::size_t m_buckets;
    std::mutex m_mutex;
    std::vector<std::unique_ptr<Outbox>> m_all;
    std::vector<Outbox *> m_free;
};

// For each packet of the set, by its rank, the row that shows it; the
// further rows of a packet shown more than once are in also, by rank.
struct RowsOfPackets
{
    std::vector<std::uint32_t> first;
    std::vector<std::pair<std::size_t, std::uint32_t>> also; // rank and row, ascending
};

bool findRowsOfPackets(const EventRows &rows, const fileorder::PacketSet &set, RowsOfPackets &out,
    const capture::JobProgress *progress)
{
    const EventRows::Order &order = rows.order();
    out.first = hugePagedVector<std::uint32_t>(set.size(), kNoRow);
    // A share of the rows on each core. Which row of a packet shown twice is
    // its first then depends on the cores; each of them gets its texts all the same.
    const std::size_t shares = parallel::shareCount(order.size(), kRowsBetweenChecks);
    std::vector<std::vector<std::pair<std::size_t, std::uint32_t>>> also(shares);
    std::atomic<bool> cancelled { false };
    parallel::forEachShare(order.size(), shares, [&](std::size_t begin, std::size_t end, std::size_t share) {
        for (std::size_t row = begin; row < end; ++row) {
            if ((row - begin) % kRowsBetweenChecks == kRowsBetweenChecks - 1 && capture::cancelRequested(progress)) {
                cancelled.store(true, std::memory_order_relaxed);
                return;
            }
            const std::uint32_t packet = order[row];
            if (!set.contains(packet))
                continue;
            const std::size_t rank = set.rank(packet);
            std::uint32_t none = kNoRow;
            if (!std::atomic_ref(out.first[rank]).compare_exchange_strong(none, std::uint32_t(row), std::memory_order_relaxed))
                also[share].emplace_back(rank, std::uint32_t(row));
        }
    });
    if (cancelled.load())
        return false;
    for (const auto &some : also)
        out.also.insert(out.also.end(), some.begin(), some.end());
    std::sort(out.also.begin(), out.also.end());
    return !capture::cancelRequested(progress);
}

} // namespace

int forEachRowBlockThroughBuckets(const EventRows &rows, const files::RowBlockTaker &take,
    const capture::FilePlace &scratch, capture::JobProgress *progress, std::size_t bucketRows)
{
    const std::size_t rowCount = rows.isHintRow() ? 0 : rows.order().size();
    bucketRows = std::max({ bucketRows, std::size_t(1), (rowCount + kMostBuckets - 1) / kMostBuckets });
    const std::size_t buckets = (rowCount + bucketRows - 1) / bucketRows;

    const fileorder::PacketSet set(rows, 0, rowCount, progress);
    RowsOfPackets rowsOf;
    if (capture::cancelRequested(progress) || !findRowsOfPackets(rows, set, rowsOf, progress))
        return ECANCELED;
    if (progress)
        progress->setTotal(set.size() + rowCount);

    // Closed on a pool thread: the last close of a file frees its blocks,
    // which waits for its pages on their way to the disk and for the disk to
    // discard the blocks, for seconds when memory is short.
    auto files = std::make_shared<BucketFiles>(buckets);
    struct ReleaseFiles
    {
        std::shared_ptr<BucketFiles> &files;
        ~ReleaseFiles() { releaseInBackground(std::move(files)); }
    } releaseFiles { files };
    if (int error = files->create(scratch))
        return error;

    Outboxes outboxes(buckets);
    std::atomic<int> failed { 0 };
    const auto keep = [&](Outbox &box, std::uint32_t row, std::uint32_t packet, const decode::PacketRecord *record) {
        std::string &pending = box.pending[row / bucketRows];
        appendEntry(pending, std::uint32_t(row % bucketRows), packet, record);
        if (pending.size() < kWriteBytes)
            return true;
        const int error = files->append(row / bucketRows, pending);
        pending.clear();
        if (error == 0)
            return true;
        int none = 0;
        failed.compare_exchange_strong(none, error); // the first failure is the one told
        return false;
    };
    const bool passed = fileorder::visitInFileOrder(rows, set, progress,
        [&outboxes] { return Outboxes::Lease(outboxes); },
        [&](Outboxes::Lease &lease, std::uint32_t packet, std::size_t rank, const decode::PacketRecord *record) {
            Outbox &box = *lease.box;
            if (!keep(box, rowsOf.first[rank], packet, record))
                return false;
            auto also = std::lower_bound(rowsOf.also.begin(), rowsOf.also.end(), std::make_pair(rank, std::uint32_t(0)));
            for (; also != rowsOf.also.end() && also->first == rank; ++also) {
                if (!keep(box, also->second, packet, record))
                    return false;
            }
            return true;
        });
    if (!passed)
        return failed.load() ? failed.load() : ECANCELED;
    if (int error = outboxes.flush(*files))
        return error;
    rowsOf = RowsOfPackets();

    // Buckets are read and their cells made a few ahead, each on threads of
    // its own, while the one before is taken: a ring of slots, the slot of
    // the bucket being taken is not read into until it is handed back.
    constexpr std::size_t kSlots = 3;
    const decode::TimeBase time = rows.sharedTimeBase();
    const bool fromRowAbove = rows.timeFromRowAbove();
    RowTime lastRowTime; // of the bucket taken before
    BucketCells ring[kSlots];
    std::future<int> reading[kSlots]; // after the ring: waited for before it goes
    const auto startReading = [&](std::size_t bucket) {
        if (bucket >= buckets)
            return;
        BucketCells &slot = ring[bucket % kSlots];
        const std::size_t count = std::min(bucketRows, rowCount - bucket * bucketRows);
        const auto read = [&files, &slot, bucket, count, progress, time, fromRowAbove] {
            if (int error = files->read(bucket, slot.entries, progress))
                return error;
            files->drop(bucket);
            return makeCells(slot, count, time, fromRowAbove) ? 0 : EIO;
        };
        try {
            reading[bucket % kSlots] = std::async(std::launch::async, read);
        } catch (const std::system_error &) {
            std::promise<int> done; // no thread to be had: read here and now
            done.set_value(read());
            reading[bucket % kSlots] = done.get_future();
        }
    };
    for (std::size_t bucket = 0; bucket + 1 < kSlots; ++bucket)
        startReading(bucket);
    files::OverlappedTaker taker(take, progress);
    for (std::size_t bucket = 0; bucket < buckets; ++bucket) {
        const std::size_t first = bucket * bucketRows;
        const std::size_t count = std::min(bucketRows, rowCount - first);
        if (int error = reading[bucket % kSlots].get())
            return error;
        if (capture::cancelRequested(progress))
            return ECANCELED;
        if (fromRowAbove)
            timesFromRowAbove(ring[bucket % kSlots], lastRowTime);
        if (int error = taker.hand(int(first), int(count), ring[bucket % kSlots].cells))
            return error;
        startReading(bucket + kSlots - 1); // into the slot of the bucket taken before
        if (progress)
            progress->addDone(count);
    }
    if (int error = taker.finish())
        return error;
    return capture::cancelRequested(progress) ? ECANCELED : 0;
}

} // namespace rowtext
