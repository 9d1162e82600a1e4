// Allocation-failure injection. This host replaces the global allocation
// functions, which the loaded plug-in and the C++ runtime bind to as well,
// and makes the k-th allocation of an operation throw std::bad_alloc, for
// every k until a run completes without reaching k. Each failure must reach
// the host, leak nothing and leave the map, the exporter and the file system
// in a state the host can go on from.
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/loaded_plugin.hpp"
#include "support/scratch_dir.hpp"
#include "support/takes.hpp"

namespace {

// Allocations not yet returned, counted over the whole process.
long live_blocks = 0;
// While armed, allocations are counted and the one numbered fail_at fails.
bool armed = false;
// Allocations requested since the last arming, the failed one included.
long counted = 0;
// Numbered from 1. A 0 matches nothing, because counted is raised before it is compared.
long fail_at = 0;

// Only the one allocation numbered fail_at fails; later ones in the same run succeed again, so
// clean-up code that allocates after the failure is still served. While disarmed, the count stands
// still.
bool injected_failure() {
    if (!armed)
        return false;
    return ++counted == fail_at;
}

// Returns null on failure and leaves it to the callers to throw or pass it on. A size of 0 becomes
// 1, so that null can only mean failure. malloc serves alignments up to max_align_t, including the
// 0 that stands for no request; posix_memalign serves larger ones. Blocks of both kinds go back
// through free.
void* take_block(std::size_t size, std::size_t alignment) {
    void* block = nullptr;
    if (alignment <= alignof(std::max_align_t))
        block = std::malloc(size == 0 ? 1 : size);
    else if (::posix_memalign(&block, alignment, size == 0 ? 1 : size) != 0)
        block = nullptr;
    if (block)
        ++live_blocks;
    return block;
}

// The injected failure comes before a block is taken, so it leaves live_blocks unchanged and
// cannot look like a leak.
void* allocate(std::size_t size, std::size_t alignment = 0) {
    if (injected_failure())
        throw std::bad_alloc();
    void* const block = take_block(size, alignment);
    if (!block)
        throw std::bad_alloc();
    return block;
}

// Shares the numbering with allocate, so a nothrow request is a failure point too, but it reports
// by null. The operation then has to turn that null into std::bad_alloc itself to count as failed
// in run_failing_at.
void* allocate_nothrow(std::size_t size, std::size_t alignment = 0) noexcept {
    if (injected_failure())
        return nullptr;
    return take_block(size, alignment);
}

// Deleting null is legal and was never counted as a block, so it must not lower live_blocks.
void release(void* block) noexcept {
    if (!block)
        return;
    --live_blocks;
    std::free(block);
}

} // namespace

// The plain, array, nothrow and aligned forms are replaced together, so that each block is counted
// when taken and when returned. If a block came from a library form but went back through a
// replaced one, live_blocks would drift and the leak checks would report nonsense.
void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, std::nothrow_t const&) noexcept { return allocate_nothrow(size); }
void* operator new[](std::size_t size, std::nothrow_t const&) noexcept { return allocate_nothrow(size); }
void* operator new(std::size_t size, std::align_val_t alignment) {
    return allocate(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
    return allocate(size, static_cast<std::size_t>(alignment));
}
void* operator new(std::size_t size, std::align_val_t alignment, std::nothrow_t const&) noexcept {
    return allocate_nothrow(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment, std::nothrow_t const&) noexcept {
    return allocate_nothrow(size, static_cast<std::size_t>(alignment));
}
// Size and alignment are ignored in the forms below, since free needs neither.
void operator delete(void* block) noexcept { release(block); }
void operator delete[](void* block) noexcept { release(block); }
void operator delete(void* block, std::size_t) noexcept { release(block); }
void operator delete[](void* block, std::size_t) noexcept { release(block); }
void operator delete(void* block, std::nothrow_t const&) noexcept { release(block); }
void operator delete[](void* block, std::nothrow_t const&) noexcept { release(block); }
void operator delete(void* block, std::align_val_t) noexcept { release(block); }
void operator delete[](void* block, std::align_val_t) noexcept { release(block); }
void operator delete(void* block, std::size_t, std::align_val_t) noexcept { release(block); }
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept { release(block); }
void operator delete(void* block, std::align_val_t, std::nothrow_t const&) noexcept { release(block); }
void operator delete[](void* block, std::align_val_t, std::nothrow_t const&) noexcept { release(block); }

namespace {

using namespace test_support;
namespace fs = std::filesystem;

// What one injected run saw.
struct injected_run {
    // Set by std::bad_alloc alone; another exception type passes through run_failing_at.
    bool threw = false;
    long allocations = 0;
};

// Runs the operation with allocation number k failing (0: none fails).
injected_run run_failing_at(long k, std::function<void()> const& operation) {
    injected_run run;
    counted = 0;
    fail_at = k;
    armed = true;
    try {
        operation();
    } catch (std::bad_alloc const&) {
        run.threw = true;
    }
    armed = false;
    run.allocations = counted;
    return run;
}

// Calls check(k, run) for k = 1, 2, ... until a run completes; returns the
// number of allocation points that were made to fail.
long inject_every_point(std::function<injected_run(long)> const& attempt) {
    // Bounds the search, so an operation that fails at each k ends in a test failure instead of an
    // endless loop.
    constexpr long limit = 100000;
    for (long k = 1; k < limit; ++k) {
        injected_run const run = attempt(k);
        if (!run.threw) {
            // An operation with 5 allocations throws for k = 1 to 5 and completes at k = 6 with 5
            // counted, so 5 is returned. A higher count means that allocation k did fail but the
            // failure was swallowed, for instance a nothrow null that was ignored.
            EXPECT_EQ(run.allocations, k - 1) << "a run that reached allocation " << k << " did not fail";
            return k - 1;
        }
        // A failed ASSERT only leaves the function it stands in, so the loop has to look for it
        // and stop here.
        if (::testing::Test::HasFatalFailure())
            return k;
    }
    ADD_FAILURE() << "still failing after " << limit << " allocation points";
    return limit;
}

void report(std::string const& what, long points) {
    std::cout << "[ injected ] " << what << ": " << points << " allocation points\n";
    ::testing::Test::RecordProperty(what, std::to_string(points));
}

// GoogleTest builds a new fixture for each test, so each starts with its own plug-in object and
// scratch directory.
class AllocationFailure : public ::testing::Test {
protected:
    loaded_plugin plugin;
    scratch_dir dir;
};

// An interface of another plug-in family, to fill a map beforehand.
struct other_interface;
typedef boost::extensions::factory_map::name_map<other_interface> other_map;
// These two creators serve as recognisable addresses for entries filed beforehand. The tests
// compare them and do not call them, so returning null is enough, and other_interface needs no
// definition.
other_interface* create_nothing() { return nullptr; }
ZUV::imu::export_base* create_no_exporter() { return nullptr; }

// The fill runs while injection is disarmed, so the map's earlier contents are complete before the
// registration is made to fail.
struct prefill_case {
    char const* name;
    std::function<void(boost::extensions::factory_map&)> fill;
};

// Registers the plug-in's exporter into a newly filled map for each k and inspects what a failure
// left behind. The map must remain usable whether the registration got as far as filing its entry
// or not.
TEST_F(AllocationFailure, RegistrationLeavesAValidMap) {
    prefill_case const cases[] = {
        {"registration into an empty map", [](boost::extensions::factory_map&) {}},
        {"registration beside another interface",
         [](boost::extensions::factory_map& map) {
             map.map_for<other_interface>()["other"].creator = &create_nothing;
         }},
        {"registration beside another exporter",
         [](boost::extensions::factory_map& map) {
             map.map_for<ZUV::imu::export_base>()["other"].creator = &create_no_exporter;
         }},
        {"registration over an earlier one",
         [](boost::extensions::factory_map& map) {
             map.map_for<ZUV::imu::export_base>()["export_bvh"].creator = &create_no_exporter;
         }},
    };
    auto const registration = plugin.library().registration();
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        long const points = inject_every_point([&](long k) {
            // Taken before the map exists and compared after the inner block has destroyed it, so
            // blocks the map still owned at the failure are not mistaken for leaks.
            long const live_before = live_blocks;
            injected_run run;
            {
                boost::extensions::factory_map map;
                c.fill(map);
                auto const held_before = map.holders.size();
                run = run_failing_at(k, [&] { registration(map); });

                // Whatever stayed must be usable: every holder non-null, the
                // entries filled beforehand intact, and a filed exporter
                // creator either the earlier one or the plug-in's.
                EXPECT_GE(map.holders.size(), held_before) << "k = " << k;
                for (auto const& holder : map.holders)
                    EXPECT_NE(holder.second, nullptr) << "k = " << k;
                auto const other_key = boost::extensions::factory_map::type_key<other_interface>();
                // The fills show that map_for also works on a map without that interface. The
                // holder is therefore looked up first, so that the check reads an existing entry
                // and not a fresh, empty map.
                if (map.holders.count(other_key) != 0) {
                    EXPECT_EQ(map.map_for<other_interface>().at("other").creator, &create_nothing);
                }
                auto const key = boost::extensions::factory_map::type_key<ZUV::imu::export_base>();
                if (map.holders.count(key) != 0) {
                    auto& exporters = map.map_for<ZUV::imu::export_base>();
                    if (exporters.count("other") != 0) {
                        EXPECT_EQ(exporters.at("other").creator, &create_no_exporter);
                    }
                    // find, unlike operator[], does not add the entry it is looking for. After a
                    // completed run the entry must be there; after a failed one it may be absent
                    // or still have a null creator.
                    auto const filed = exporters.find("export_bvh");
                    if (!run.threw) {
                        EXPECT_NE(filed, exporters.end());
                    }
                    // What remains after these conditions must be the plug-in's own creator, so it
                    // is called to prove that it works. The exporter is destroyed at the end of
                    // this block, ahead of the map and the leak check.
                    if (filed != exporters.end() && filed->second.creator &&
                        filed->second.creator != &create_no_exporter) {
                        exporter_ptr exporter(filed->second.creator());
                        EXPECT_EQ(exporter->get_plugin_name(), "bvh");
                    }
                } else {
                    // Having no holder for exporters is acceptable only when the registration
                    // failed.
                    EXPECT_TRUE(run.threw);
                }
            }
            EXPECT_EQ(live_blocks, live_before) << "k = " << k << " leaked";
            return run;
        });
        // Zero points would mean that the first run completed without a counted allocation, so the
        // test would have injected nothing and proved nothing.
        EXPECT_GT(points, 0) << "the plug-in's allocations did not reach the replaced functions";
        report(c.name, points);
    }
}

// The path is a parameter so that each test can direct the take to a file in its own scratch
// directory.
struct take_case {
    char const* name;
    std::function<take_type(std::string)> make;
};

std::vector<take_case> const takes = {
    {"two joints", [](std::string path) { return two_joint_take(std::move(path)); }},
    {"four joints at precision 3",
     [](std::string path) {
         auto take = four_joint_take();
         take.file_name = std::move(path);
         take.options["precision"] = 3;
         return take;
     }},
};

// The marker lets one string comparison tell a missing file from an empty one.
std::string file_or_nothing(std::string const& path) {
    return fs::exists(path) ? read_file(path) : std::string("<no file>");
}

// Copies each take once undisturbed for a reference file, then fails the copy at each allocation
// in turn. Since the state cannot be looked at directly, it is judged by the file that
// write_state_to_file produces from it.
TEST_F(AllocationFailure, CopyLeavesAnEmptyStateAndCanBeRepeated) {
    for (auto const& c : takes) {
        SCOPED_TRACE(c.name);
        auto const take = c.make(dir.file("copy.bvh"));
        std::string reference;
        {
            auto exporter = plugin.create();
            ASSERT_TRUE(exporter->copy_take_to_state(take));
            ASSERT_TRUE(exporter->write_state_to_file(take));
            reference = read_file(take.file_name);
        }
        // The part of the reference from the MOTION line to the end. It is expected even after a
        // failed copy, because the frames come from the take passed to the write, while the
        // hierarchy comes from the copied state.
        auto const motion = reference.substr(reference.find("MOTION\n"));

        long const points = inject_every_point([&](long k) {
            long const live_before = live_blocks;
            injected_run run;
            {
                auto exporter = plugin.create();
                // A block from an earlier take, which a failed copy must not keep.
                exporter->copy_take_to_state(two_joint_take());
                bool copied = false;
                run = run_failing_at(k, [&] { copied = exporter->copy_take_to_state(take); });
                if (!run.threw) {
                    EXPECT_TRUE(copied);
                } else {
                    // The write has to precede the second copy, which would replace whatever the
                    // failed one left. A bare HIERARCHY line shows that neither the earlier
                    // two-joint take nor a part of the new one remained.
                    EXPECT_TRUE(exporter->write_state_to_file(take));
                    EXPECT_EQ(file_or_nothing(take.file_name), "HIERARCHY\n" + motion) << "k = " << k;
                    EXPECT_TRUE(exporter->copy_take_to_state(take));
                    EXPECT_TRUE(exporter->write_state_to_file(take));
                    EXPECT_EQ(file_or_nothing(take.file_name), reference) << "k = " << k;
                }
            }
            // The exporter was created after live_before was read and is gone by now, so its state
            // is covered by the comparison as well.
            EXPECT_EQ(live_blocks, live_before) << "k = " << k << " leaked";
            return run;
        });
        EXPECT_GT(points, 0) << "the plug-in's allocations did not reach the replaced functions";
        report(std::string("copy_take_to_state, ") + c.name, points);
    }
}

// Fails the write at each allocation, once with no file at the path and once over an existing one.
// One exporter serves all values of k, so each round also shows that the failed write before it
// did not damage the copied state.
TEST_F(AllocationFailure, WriteLeavesNoPartialFile) {
    for (bool existing : {false, true}) {
        for (auto const& c : takes) {
            SCOPED_TRACE(std::string(c.name) + (existing ? ", over an existing file" : ", new file"));
            auto const take = c.make(dir.file("write.bvh"));
            std::string reference;
            auto exporter = plugin.create();
            ASSERT_TRUE(exporter->copy_take_to_state(take));
            ASSERT_TRUE(exporter->write_state_to_file(take));
            reference = read_file(take.file_name);
            std::string const old_text = "an earlier file\n";

            long const points = inject_every_point([&](long k) {
                // The previous round ended with a complete file, so the starting point has to be
                // restored each time. Removing a file that is not there is no error.
                if (existing)
                    write_file(take.file_name, old_text);
                else
                    fs::remove(take.file_name);
                // Read after the file has been reset, so the comparison spans the write alone. The
                // exporter lives on both sides of it and cancels out, and the temporary function
                // object is destroyed before the check.
                long const live_before = live_blocks;
                bool written = false;
                injected_run const run =
                    run_failing_at(k, [&] { written = exporter->write_state_to_file(take); });
                EXPECT_EQ(live_blocks, live_before) << "k = " << k << " leaked";
                if (run.threw) {
                    // Thrown before the open: the old file is untouched;
                    // after it: the partly written file is gone.
                    std::string const left = file_or_nothing(take.file_name);
                    // A run that throws may leave the old text or no file, but not a mixture or a
                    // truncated file.
                    if (existing)
                        EXPECT_TRUE(left == old_text || left == "<no file>") << "k = " << k << ": " << left;
                    else
                        EXPECT_EQ(left, "<no file>") << "k = " << k;
                } else {
                    EXPECT_TRUE(written);
                }
                // Runs after failed and completed writes alike: the same exporter must still
                // produce the full reference file without another copy.
                EXPECT_TRUE(exporter->write_state_to_file(take));
                EXPECT_EQ(file_or_nothing(take.file_name), reference) << "k = " << k;
                return run;
            });
            EXPECT_GT(points, 0) << "the plug-in's allocations did not reach the replaced functions";
            report(std::string("write_state_to_file, ") + c.name + (existing ? ", existing file" : ""),
                   points);
        }
    }
}

} // namespace
