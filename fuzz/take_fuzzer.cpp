// libFuzzer target: builds a take from the input bytes (trees, DAGs, cycles,
// null handles, deep chains, odd groups, series, names, offsets, precision
// values and paths) and runs both working operations on it.
//
// Properties, beyond "no crash, no sanitizer report, no hang, no leak":
// - copy_take_to_state answers false exactly for a reachable cycle, a
//   reachable null handle, a chain deeper than the exporter accepts or a
//   DAG whose repeated subtrees would be written into too many joints, and
//   then keeps no block;
// - write_state_to_file answers true exactly when the take has content,
//   frames, long enough series and an openable path; a true result leaves
//   "HIERARCHY", the block and "MOTION" at the head of the file, a false one
//   leaves no file;
// - for a take that keeps every invariant of a well-formed take, the file
//   reads back to the same skeleton, channels and values (within what the
//   precision keeps).
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include <limits>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <boost/make_shared.hpp>
#include <fuzzer/FuzzedDataProvider.h>

#include "bvh/export_bvh.hpp"
#include "bvh/tree_check.hpp"
#include "fuzz_property.hpp"
#include "support/bvh_reader.hpp"
#include "support/scratch_dir.hpp"

namespace {

namespace fs = std::filesystem;
typedef ZUV::imu::export_data take_type;
typedef take_type::node joint_type;
typedef boost::shared_ptr<joint_type> joint_handle;
typedef take_type::node_graph graph_type;
typedef std::vector<std::vector<double>> channel_group;

constexpr std::size_t largest_graph = 24;
constexpr std::size_t longest_chain = 2000;
// A DAG is written with every shared subtree repeated, which grows
// exponentially. The exporter refuses walks beyond its own limit; accepted
// inputs whose walk would write more joints than this are skipped, to keep
// runs fast.
constexpr std::size_t most_written_joints = 4000;

using fuzz_property::require;
using fuzz_property::violated;

double pick_value(FuzzedDataProvider& in) {
    switch (in.ConsumeIntegralInRange<int>(0, 8)) {
    case 0:
        return 0.0;
    case 1:
        return in.ConsumeIntegralInRange<int>(-360, 360);
    case 2:
        return in.ConsumeFloatingPointInRange<double>(-1000.0, 1000.0);
    case 3:
        return in.ConsumeFloatingPoint<double>();
    case 4:
        return std::numeric_limits<double>::quiet_NaN();
    case 5:
        return in.ConsumeBool() ? HUGE_VAL : -HUGE_VAL;
    case 6:
        return in.ConsumeBool() ? 3.5e38 : -1e300; // beyond float
    case 7:
        return in.ConsumeBool() ? 1e-42 : -2.5e-310; // subnormal float, double
    default:
        return in.ConsumeIntegralInRange<int>(-9, 9) / 8.0;
    }
}

// With tidy set, the joint parts keep the invariants of a well-formed take
// (a name without blanks, three offsets or more, groups of 0 or 3 long enough
// series), so that the round trip is reached often; the values stay wild.
std::string pick_name(FuzzedDataProvider& in, std::size_t index, bool tidy) {
    if (tidy) {
        std::string name = in.ConsumeRandomLengthString(6);
        for (char& c : name)
            if (c == ' ' || (c >= '\t' && c <= '\r'))
                c = '_';
        return name.empty() ? "j" + std::to_string(index) : name;
    }
    switch (in.ConsumeIntegralInRange<int>(0, 4)) {
    case 0:
        return "";
    case 1:
        return "left arm";
    case 2:
        return in.ConsumeRandomLengthString(8);
    default:
        return "j" + std::to_string(index);
    }
}

channel_group pick_group(FuzzedDataProvider& in, std::uint32_t frame_count, bool tidy) {
    channel_group group(tidy ? (in.ConsumeBool() ? 3 : 0) : in.ConsumeIntegralInRange<std::size_t>(0, 4));
    for (auto& series : group) {
        int const length = static_cast<int>(frame_count) + in.ConsumeIntegralInRange<int>(tidy ? 0 : -2, 2);
        series.resize(static_cast<std::size_t>(std::max(length, 0)));
        for (auto& sample : series)
            sample = pick_value(in);
    }
    return group;
}

joint_handle pick_joint(FuzzedDataProvider& in, std::size_t index, std::uint32_t frame_count, bool tidy) {
    auto joint = boost::make_shared<joint_type>();
    joint->name = pick_name(in, index, tidy);
    joint->offset.resize(in.ConsumeIntegralInRange<std::size_t>(tidy ? 3 : 0, 5));
    for (auto& value : joint->offset)
        value = pick_value(in);
    joint->position = pick_group(in, frame_count, tidy);
    joint->rotation = pick_group(in, frame_count, tidy);
    return joint;
}

// The precision the exporter must resolve from the options.
int resolved_precision(take_type const& take) {
    auto const found = take.options.find("precision");
    if (found == take.options.end())
        return 7;
    double const value = std::trunc(found->second);
    if (!(value >= 1.0 && value <= 2147483647.0))
        return 7;
    return static_cast<int>(value);
}

// What a walk from vertex 0 meets, found without recursion.
struct reach {
    bool cycle = false;
    bool null_handle = false;
    bool reached_twice = false;
    std::size_t height = 0; // joints on the longest path from vertex 0
    std::size_t reachable = 0; // vertices reachable from vertex 0
    std::size_t written = 0; // joints the walk writes, saturated
    std::vector<std::size_t> preorder; // filled only for a tree
    std::vector<int> parent; // index into preorder, per entry
};

reach explore(graph_type const& graph) {
    reach r;
    std::size_t const n = boost::num_vertices(graph);
    if (n == 0)
        return r;
    enum : std::uint8_t { unseen, on_path, finished };
    std::vector<std::uint8_t> state(n, unseen);
    std::vector<std::size_t> height(n, 0), paths(n, 0), visits(n, 0);
    std::vector<std::pair<std::size_t, std::size_t>> path; // vertex, next edge
    std::size_t const written_cap = std::max(n, ZUV::bvh::most_joints_written_with_repeats) + 1;
    auto const enter = [&](std::size_t v) {
        state[v] = on_path;
        ++r.reachable;
        if (!boost::get(boost::vertex_name, graph, v))
            r.null_handle = true;
        path.push_back({v, 0});
    };
    enter(0);
    ++visits[0];
    while (!path.empty()) {
        auto& top = path.back();
        std::size_t const degree = boost::out_degree(top.first, graph);
        if (top.second == degree) {
            std::size_t tallest = 0, below = 1;
            for (auto e : boost::make_iterator_range(boost::out_edges(top.first, graph))) {
                std::size_t const child = boost::target(e, graph);
                tallest = std::max(tallest, height[child]);
                below = std::min(below + paths[child], written_cap);
            }
            height[top.first] = tallest + 1;
            paths[top.first] = below;
            state[top.first] = finished;
            path.pop_back();
            continue;
        }
        auto edge = boost::out_edges(top.first, graph).first + static_cast<std::ptrdiff_t>(top.second);
        ++top.second;
        std::size_t const child = boost::target(*edge, graph);
        if (++visits[child] > 1)
            r.reached_twice = true;
        if (state[child] == on_path) {
            r.cycle = true;
            return r;
        }
        if (state[child] == unseen)
            enter(child);
    }
    r.height = height[0];
    r.written = paths[0];
    if (r.reached_twice)
        return r;
    // A tree: its pre-order, children in out-edge order.
    std::vector<std::pair<std::size_t, int>> pending{{0, -1}};
    while (!pending.empty()) {
        auto const [v, parent] = pending.back();
        pending.pop_back();
        r.preorder.push_back(v);
        r.parent.push_back(parent);
        std::vector<std::size_t> children;
        for (auto e : boost::make_iterator_range(boost::out_edges(v, graph)))
            children.push_back(boost::target(e, graph));
        for (auto c = children.rbegin(); c != children.rend(); ++c)
            pending.push_back({*c, static_cast<int>(r.preorder.size() - 1)});
    }
    return r;
}

bool has_blank(std::string const& text) {
    for (char c : text)
        if (c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r')
            return true;
    return false;
}

bool series_cover(joint_type const& joint, std::uint32_t frame_count) {
    for (auto const* group : {&joint.position, &joint.rotation})
        for (auto const& series : *group)
            if (series.size() < frame_count)
                return false;
    return true;
}

bool close_to(double expected, double got, int precision) {
    if (std::isnan(expected))
        return std::isnan(got);
    if (std::isinf(expected))
        return got == expected;
    double const relative = std::max(std::pow(10.0, 1 - std::min(precision, 40)), 1e-15);
    return std::fabs(got - expected) <= std::fabs(expected) * relative;
}

std::vector<std::string> channels_of(joint_type const& joint) {
    std::vector<std::string> names;
    if (!joint.position.empty())
        names.insert(names.end(), {"Xposition", "Yposition", "Zposition"});
    if (!joint.rotation.empty())
        names.insert(names.end(), {"Xrotation", "Yrotation", "Zrotation"});
    return names;
}

// The whole file read back against a take that keeps every invariant.
void check_round_trip(take_type const& take, reach const& r, std::string const& text) {
    int const precision = resolved_precision(take);
    test_support::bvh_file file;
    try {
        file = test_support::read_bvh(text);
    } catch (test_support::bvh_read_error const& error) {
        std::fprintf(stderr, "%s\n", error.what());
        violated("the file of a well-formed take does not read back");
    }
    require(file.joints.size() == r.preorder.size(), "joint count");
    std::vector<joint_type const*> motion_order;
    for (std::size_t i = 0; i < r.preorder.size(); ++i) {
        std::size_t const v = r.preorder[i];
        joint_type const& joint = *boost::get(boost::vertex_name, take.graph, v);
        auto const& read = file.joints[i];
        require(read.name == joint.name, "joint name");
        require(read.parent == r.parent[i], "joint parent");
        require(read.offset.size() == 3, "offset present");
        for (std::size_t axis = 0; axis < 3; ++axis)
            require(close_to(joint.offset[axis], read.offset[axis], precision), "offset value");
        require(read.channels == channels_of(joint), "channel layout");
        require(read.has_end_site == (boost::out_degree(v, take.graph) == 0), "End Site");
        motion_order.push_back(&joint);
    }
    require(file.frame_count == take.frame_count, "frame count");
    require(close_to(take.frame_time, file.frame_time, precision), "frame time");
    require(file.frames.size() == take.frame_count, "frame lines");
    for (std::size_t frame = 0; frame < take.frame_count; ++frame) {
        std::vector<double> expected;
        for (auto const* joint : motion_order)
            for (auto const* group : {&joint->position, &joint->rotation})
                for (auto const& series : *group)
                    expected.push_back(static_cast<float>(series[frame]));
        auto const& got = file.frames[frame];
        require(got.size() == expected.size(), "values per frame line");
        for (std::size_t column = 0; column < expected.size(); ++column)
            require(close_to(expected[column], got[column], precision), "frame value");
    }
}

// A finite double so close to the largest one that rounding to a few digits
// may print a number beyond it (1.7977e+308 for the largest at precision
// 5), which the strict test reader rejects as out of range.
bool may_round_past_largest(double value) { return std::isfinite(value) && std::fabs(value) > 1e308; }

// Whether the take keeps every invariant that makes the file consistent.
bool well_formed(take_type const& take, reach const& r) {
    if (r.preorder.empty() || take.has_content == 0 || take.frame_count == 0)
        return false;
    if (may_round_past_largest(take.frame_time))
        return false;
    std::vector<joint_type const*> tree_motion, listed_motion;
    for (std::size_t v : r.preorder) {
        joint_type const& joint = *boost::get(boost::vertex_name, take.graph, v);
        if (joint.name.empty() || has_blank(joint.name) || joint.offset.size() < 3)
            return false;
        for (std::size_t axis = 0; axis < 3; ++axis)
            if (may_round_past_largest(joint.offset[axis]))
                return false;
        for (auto const* group : {&joint.position, &joint.rotation})
            if (!(group->empty() || group->size() == 3))
                return false;
        if (!joint.position.empty() || !joint.rotation.empty())
            tree_motion.push_back(&joint);
    }
    for (auto const& joint : take.nodes)
        if (joint && (!joint->position.empty() || !joint->rotation.empty()))
            listed_motion.push_back(joint.get());
    return tree_motion == listed_motion;
}

// The file the exporter writes lives in memory: a memfd reached through
// /proc/self/fd, so that the inner loop does no disk work. The exporter
// opens it by that name with truncation, as it would open any file.
int output_fd = -1;
std::string output_path;

std::string read_output() {
    std::string text;
    char buffer[1 << 16];
    off_t at = 0;
    ssize_t got;
    while ((got = ::pread(output_fd, buffer, sizeof buffer, at)) > 0) {
        text.append(buffer, static_cast<std::size_t>(got));
        at += got;
    }
    return text;
}

off_t output_size() {
    struct stat status;
    return ::fstat(output_fd, &status) == 0 ? status.st_size : -1;
}

// Paths that cannot be opened: only the refusal is exercised there.
test_support::scratch_dir* scratch = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    scratch = new test_support::scratch_dir;
    std::atexit([] { delete scratch; });
    output_fd = ::memfd_create("take.bvh", MFD_CLOEXEC);
    if (output_fd < 0)
        violated("memfd_create failed");
    output_path = "/proc/self/fd/" + std::to_string(output_fd);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    take_type take;
    take.has_content = in.ConsumeBool() ? in.ConsumeIntegral<std::int32_t>() | 1 : 0;
    take.frame_count = in.ConsumeIntegralInRange<std::uint32_t>(0, 4);
    take.frame_time = pick_value(in);

    int const mode = in.ConsumeIntegralInRange<int>(0, 3);
    bool const tidy = in.ConsumeBool();
    std::vector<joint_handle> joints;
    if (mode == 3) {
        // A deep chain of joints cut from one pattern, with or without a
        // loop back from its end.
        // Mostly short: a deep accepted chain writes text quadratic in its
        // depth (the indentation), so lengths near the limit are rarer.
        std::size_t length = 1;
        switch (in.ConsumeIntegralInRange<int>(0, 15)) {
        case 14:
            length = in.ConsumeIntegralInRange<std::size_t>(1000, 1100);
            break;
        case 15:
            length = in.ConsumeIntegralInRange<std::size_t>(1100, longest_chain);
            break;
        default:
            length = in.ConsumeIntegralInRange<std::size_t>(1, 100);
        }
        auto const pattern = pick_joint(in, 0, take.frame_count, tidy);
        bool const loop = in.ConsumeBool();
        for (std::size_t i = 0; i < length; ++i) {
            auto joint = boost::make_shared<joint_type>(*pattern);
            joint->name = "c" + std::to_string(i);
            joints.push_back(joint);
            boost::add_vertex(joint, take.graph);
            if (i != 0)
                boost::add_edge(i - 1, i, take.graph);
        }
        if (loop)
            boost::add_edge(length - 1, in.ConsumeIntegralInRange<std::size_t>(0, length - 1), take.graph);
    } else {
        std::size_t const n = in.ConsumeIntegralInRange<std::size_t>(mode == 0 ? 1 : 0, largest_graph);
        for (std::size_t v = 0; v < n; ++v) {
            joint_handle joint;
            switch (in.ConsumeIntegralInRange<int>(tidy ? 1 : 0, 9)) {
            case 0:
                break; // a null handle
            case 1: // one node object under two vertices
                if (!joints.empty())
                    joint = joints[in.ConsumeIntegralInRange<std::size_t>(0, joints.size() - 1)];
                break;
            default:
                joint = pick_joint(in, v, take.frame_count, tidy);
            }
            joints.push_back(joint);
            boost::add_vertex(joint, take.graph);
        }
        if (mode == 0) {
            // A tree, some vertices left unreachable.
            for (std::size_t v = 1; v < n; ++v)
                if (in.ConsumeIntegralInRange<int>(0, 7) != 0)
                    boost::add_edge(in.ConsumeIntegralInRange<std::size_t>(0, v - 1), v, take.graph);
        } else if (n != 0) {
            // Any edges: DAGs, cycles, self-loops, parallel edges (mode 1),
            // or only forward edges (mode 2).
            std::size_t const edges = in.ConsumeIntegralInRange<std::size_t>(0, 2 * n);
            for (std::size_t e = 0; e < edges; ++e) {
                std::size_t u = in.ConsumeIntegralInRange<std::size_t>(0, n - 1);
                std::size_t v = in.ConsumeIntegralInRange<std::size_t>(0, n - 1);
                if (mode == 2 && u >= v) {
                    if (u == v)
                        continue;
                    std::swap(u, v);
                }
                boost::add_edge(u, v, take.graph);
            }
        }
    }

    reach const r = explore(take.graph);
    bool const tree_ok = !r.cycle && !r.null_handle && r.height <= ZUV::bvh::deepest_exportable_chain &&
                         r.written <= std::max(r.reachable, ZUV::bvh::most_joints_written_with_repeats);
    if (tree_ok && r.written > most_written_joints)
        return 0;

    // The node list: the tree's pre-order, the same with nulls between, a
    // random pick, or vertex order.
    switch (in.ConsumeIntegralInRange<int>(0, 3)) {
    case 0:
        for (std::size_t v : r.preorder)
            take.nodes.push_back(boost::get(boost::vertex_name, take.graph, v));
        break;
    case 1:
        for (std::size_t v : r.preorder) {
            if (in.ConsumeBool())
                take.nodes.push_back(nullptr);
            take.nodes.push_back(boost::get(boost::vertex_name, take.graph, v));
        }
        break;
    case 2: {
        std::size_t const count = in.ConsumeIntegralInRange<std::size_t>(0, largest_graph);
        for (std::size_t i = 0; i < count && !joints.empty(); ++i)
            take.nodes.push_back(joints[in.ConsumeIntegralInRange<std::size_t>(0, joints.size() - 1)]);
        break;
    }
    default:
        take.nodes = joints;
    }

    switch (in.ConsumeIntegralInRange<int>(0, 4)) {
    case 0:
        break;
    case 1:
        take.options["precision"] = in.ConsumeIntegralInRange<int>(-3, 20);
        break;
    case 2:
        take.options["precision"] = pick_value(in);
        break;
    case 3:
        take.options["Precision"] = 2;
        break;
    default:
        take.options["precision"] = mode == 3 ? 17 : in.PickValueInArray({800.0, 2147483648.0, 1e6});
    }
    // Keeps runs over deep chains fast: 17 digits already hold every double.
    if (mode == 3 && resolved_precision(take) > 17)
        take.options["precision"] = 17;
    auto const options_before = take.options;

    std::string const& path = output_path;
    bool openable = true;
    switch (in.ConsumeIntegralInRange<int>(0, 15)) {
    case 0:
        take.file_name = "";
        openable = false;
        break;
    case 1:
        take.file_name = scratch->file("missing/take.bvh");
        openable = false;
        break;
    case 2:
        take.file_name = scratch->path().string();
        openable = false;
        break;
    default:
        take.file_name = path;
    }
    if (::ftruncate(output_fd, 0) != 0)
        violated("cannot empty the output");

    ZUV::imu::export_bvh exporter;
    exporter.hierarchy_text = "left over from an earlier take\n";
    bool const copied = exporter.copy_take_to_state(take);
    require(copied == tree_ok, "copy_take_to_state result");
    require(copied || exporter.hierarchy_text.empty(), "a refused take kept a block");
    require(copied == !exporter.hierarchy_text.empty() || boost::num_vertices(take.graph) == 0,
            "a copied take left no block");

    bool covered = true;
    for (auto const& joint : take.nodes)
        if (joint && !series_cover(*joint, take.frame_count))
            covered = false;
    bool const writable = take.has_content != 0 && take.frame_count != 0 && covered && openable;
    bool const written = exporter.write_state_to_file(take);
    require(written == writable, "write_state_to_file result");
    require(std::equal(take.options.begin(), take.options.end(), options_before.begin(), options_before.end(),
                       [](auto const& a, auto const& b) {
                           return a.first == b.first &&
                                  std::memcmp(&a.second, &b.second, sizeof a.second) == 0;
                       }),
            "options changed");
    if (take.file_name == scratch->file("missing/take.bvh"))
        require(!fs::exists(scratch->file("missing")), "a missing directory was created");
    if (!written) {
        require(output_size() == 0, "a refused write left output");
        return 0;
    }
    std::string const text = read_output();
    std::string const head = "HIERARCHY\n" + exporter.hierarchy_text + "MOTION\n";
    require(text.compare(0, head.size(), head) == 0, "file head");
    if (copied && well_formed(take, r))
        check_round_trip(take, r, text);
    return 0;
}
