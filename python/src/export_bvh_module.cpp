// The Python module export_bvh: takes from every kind of file take_export
// reads into numpy arrays, and arrays back into BVH files through the
// plug-in, with the project's own readers, checks and forward kinematics.
// The interpreter's lock is released while a take is read, checked,
// posed or written, so that threads read and write files side by side.
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "host/app/sensor_loading.hpp"
#include "host/app/take_loading.hpp"
#include "host/loading/plugin_host.hpp"
#include "host/output/staged_output.hpp"
#include "host/rotation/forward_kinematics.hpp"
#include "host/take/take_error.hpp"
#include "python/src/plugin_export.hpp"
#include "python/src/take_arrays.hpp"

namespace py = pybind11;

namespace export_bvh_python {

namespace {

// A file the system refused, raised as the OSError subclass of its errno.
struct system_failure {
    int number;
    std::string path;
};

// A path as the readers take it: "-" is a file of that name here, never
// standard input as on take_export's command line.
std::string path_text(py::object const& path) {
    std::string text = py::cast<std::string>(py::module_::import("os").attr("fspath")(path));
    return text == "-" ? "./-" : text;
}

// The reader's own message would do, but Python code tells missing files
// and unreadable ones apart by the exception's class.
void check_readable(std::string const& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode))
        throw system_failure{EISDIR, path};
    int const fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw system_failure{errno, path};
    ::close(fd);
}

typedef py::array_t<double, py::array::c_style | py::array::forcecast> double_array;

// A fresh array the Take alone holds, read-only, so that it stays as
// checked.
template <typename T>
py::array_t<T> frozen_copy(py::array_t<T, py::array::c_style | py::array::forcecast> source) {
    py::array_t<T> copy(std::vector<py::ssize_t>(source.shape(), source.shape() + source.ndim()));
    if (source.size() > 0)
        std::memcpy(copy.mutable_data(), source.data(), static_cast<std::size_t>(source.size()) * sizeof(T));
    copy.attr("setflags")(py::arg("write") = false);
    return copy;
}

// A vector's values handed to numpy without a copy.
template <typename T>
py::array_t<T> frozen_array(std::vector<T>&& values, std::vector<py::ssize_t> shape) {
    auto* owned = new std::vector<T>(std::move(values));
    py::capsule owner(owned, [](void* p) { delete static_cast<std::vector<T>*>(p); });
    py::array_t<T> array(shape, owned->data(), owner);
    array.attr("setflags")(py::arg("write") = false);
    return array;
}

class take_object {
public:
    take_object(std::vector<std::string> names, py::object const& parents, py::object const& offsets,
                std::vector<std::vector<std::string>> channels, py::object const& motion, double frame_time)
        : frame_time_(frame_time) {
        skeleton_.names = std::move(names);
        skeleton_.channels = std::move(channels);
        py::array const given_parents = py::array::ensure(parents);
        if (!given_parents || given_parents.ndim() != 1 ||
            (given_parents.size() > 0 && given_parents.dtype().kind() != 'i' &&
             given_parents.dtype().kind() != 'u'))
            throw py::value_error("parents must be a list or 1-D array of joint indices (-1 for the root)");
        parents_ = frozen_copy<std::int64_t>(given_parents.size() > 0 ? given_parents
                                                                      : py::array_t<std::int64_t>(0));
        double_array const given_offsets = double_array::ensure(offsets);
        if (!given_offsets || given_offsets.ndim() != 2 || given_offsets.shape(1) != 3)
            throw py::value_error("offsets must be a J x 3 array of x, y, z per joint");
        offsets_ = frozen_copy<double>(given_offsets);
        double_array const given_motion = double_array::ensure(motion);
        if (!given_motion || given_motion.ndim() != 2)
            throw py::value_error("motion must be a 2-D array, one row of channel values per frame");
        motion_ = frozen_copy<double>(given_motion);
        copy_skeleton_arrays();
        // Checked as take_export checks a take it reads, up to the
        // rotations it converts.
        py::gil_scoped_release unlocked;
        take_export::loaded_take const checked = ready();
        (void)checked;
    }

    explicit take_object(take_arrays&& arrays)
        : skeleton_(std::move(arrays.skeleton)), frame_time_(arrays.frame_time) {
        std::size_t const joints = skeleton_.names.size();
        parents_ =
            frozen_array(std::vector<std::int64_t>(skeleton_.parents), {static_cast<py::ssize_t>(joints)});
        offsets_ =
            frozen_array(std::vector<double>(skeleton_.offsets), {static_cast<py::ssize_t>(joints), 3});
        motion_ =
            frozen_array(std::move(arrays.motion), {static_cast<py::ssize_t>(arrays.frame_count),
                                                    static_cast<py::ssize_t>(skeleton_.column_count())});
    }

    py::list names() const { return py::cast(skeleton_.names); }
    py::array_t<std::int64_t> parents() const { return parents_; }
    py::array_t<double> offsets() const { return offsets_; }
    py::list channels() const { return py::cast(skeleton_.channels); }
    py::array_t<double> motion() const { return motion_; }
    double frame_time() const { return frame_time_; }

    // The take as take_export holds it once read: checked, rotations
    // converted. Call without the interpreter's lock.
    take_export::loaded_take ready(std::optional<int> precision = std::nullopt) const {
        return take_export::ready_for_export(build(), "", 1, precision);
    }

    py::array_t<double> world_positions() const {
        std::size_t const joints = skeleton_.names.size();
        std::size_t const frames = static_cast<std::size_t>(motion_.shape(0));
        py::array_t<double> positions(
            {static_cast<py::ssize_t>(frames), static_cast<py::ssize_t>(joints), py::ssize_t{3}});
        double* const out = positions.mutable_data();
        {
            py::gil_scoped_release unlocked;
            take_export::loaded_take const loaded = ready();
            take_export::forward_kinematics const kinematics(loaded.take);
            // The take lists its joints depth first; ours may come in
            // another order.
            std::unordered_map<std::string, std::size_t> ours;
            for (std::size_t i = 0; i < joints; ++i)
                ours.emplace(skeleton_.names[i], i);
            std::vector<std::size_t> slot(kinematics.joint_count());
            for (std::size_t k = 0; k < slot.size(); ++k)
                slot[k] = ours.at(kinematics.name(k));
            std::vector<take_export::joint_pose> poses;
            for (std::size_t frame = 0; frame < frames; ++frame) {
                kinematics.pose(static_cast<std::uint32_t>(frame), poses);
                double* const row = out + frame * joints * 3;
                for (std::size_t k = 0; k < poses.size(); ++k)
                    std::memcpy(row + 3 * slot[k], poses[k].position.data(), 3 * sizeof(double));
            }
        }
        return positions;
    }

    std::string repr() const {
        return "<export_bvh.Take: " + std::to_string(skeleton_.names.size()) + " joints, " +
               std::to_string(motion_.shape(0)) + " frames of " +
               py::repr(py::float_(frame_time_)).cast<std::string>() + " s>";
    }

private:
    void copy_skeleton_arrays() {
        auto const parents = parents_.unchecked<1>();
        skeleton_.parents.assign(parents.data(0), parents.data(0) + parents.shape(0));
        skeleton_.offsets.assign(offsets_.data(), offsets_.data() + offsets_.size());
    }

    take_export::read_take build() const {
        motion_view const view{motion_.data(), static_cast<std::size_t>(motion_.shape(0)),
                               static_cast<std::size_t>(motion_.shape(1))};
        return take_of(skeleton_, view, frame_time_);
    }

    skeleton_arrays skeleton_;
    // The arrays Python sees; skeleton_ holds the parents and offsets too,
    // for use without the interpreter's lock.
    py::array_t<std::int64_t> parents_;
    py::array_t<double> offsets_;
    py::array_t<double> motion_;
    double frame_time_;
};

// A take file as its reader hands it over, as take_export reads it: `fps`
// is the frame rate of a BVH file without frame time, or the rate a sensor
// file is resampled at. A sensor file holds no take of its own: it is the
// take take_export makes of it on `skeleton`, with its other settings at
// their defaults.
take_export::read_take read_any(std::string const& path, std::optional<std::string> const& skeleton,
                                std::optional<double> fps) {
    bool const sensors = take_export::is_sensor_file(path);
    std::string const not_sensors =
        path + ": is not a sensor file (its first line does not start with \"time,\")";
    if (!sensors && skeleton)
        throw take_export::input_error(not_sensors + "; skeleton applies to sensor files");
    if (!sensors) {
        // As take_export: the sampling rate of a scene file, the frame rate
        // of a BVH file that gives none.
        take_export::scene_request scene;
        scene.fps = fps;
        std::optional<double> frame_time;
        if (fps)
            frame_time = 1 / *fps;
        take_export::read_take read = take_export::read_take_file(path, scene, frame_time);
        if (fps && !read.bvh && read.source.empty())
            throw take_export::input_error(
                not_sensors +
                "; fps applies to sensor files, scene files and BVH files without a frame time");
        return read;
    }
    take_export::sensor_settings settings;
    if (skeleton) {
        settings.skeleton = *skeleton;
        settings.given = true;
    }
    settings.fps = fps;
    take_export::loaded_take loaded = take_export::load_sensor_take(path, settings, 1);
    take_export::read_take read;
    read.forms.assign(loaded.take.nodes.size(), take_export::rotation_form::xyz);
    read.take = std::move(loaded.take);
    read.warnings = std::move(loaded.warnings);
    return read;
}

take_object read_take(py::object const& path_object, py::object const& skeleton_object,
                      std::optional<double> fps) {
    std::string const path = path_text(path_object);
    std::optional<std::string> skeleton;
    if (!skeleton_object.is_none())
        skeleton = path_text(skeleton_object);
    if (fps && (!(*fps > 0) || !std::isfinite(*fps)))
        throw py::value_error("fps must be a finite number of frames per second above 0");
    take_arrays arrays;
    std::vector<std::string> warnings;
    {
        py::gil_scoped_release unlocked;
        check_readable(path);
        take_export::read_take read = read_any(path, skeleton, fps);
        warnings = std::move(read.warnings);
        arrays = arrays_of(read);
    }
    // What take_export says on its standard error, as Python's warnings.
    for (auto const& warning : warnings)
        if (PyErr_WarnEx(PyExc_UserWarning, (path + ": " + warning).c_str(), 1) != 0)
            throw py::error_already_set();
    return take_object(std::move(arrays));
}

void write_take(take_object const& take, py::object const& path_object, int precision) {
    if (precision < 1)
        throw py::value_error("precision is the significant digits written, at least 1, not " +
                              std::to_string(precision));
    std::string const path = path_text(path_object);
    py::gil_scoped_release unlocked;
    take_export::loaded_take loaded = take.ready(precision);
    write_through_plugin(loaded.take, path);
}

} // namespace

} // namespace export_bvh_python

PYBIND11_MODULE(export_bvh, module) {
    using namespace export_bvh_python;
    module.doc() = "BVH files and every other take take_export reads, as numpy arrays; arrays written back "
                   "through the export_bvh plug-in.";

    py::register_exception_translator([](std::exception_ptr thrown) {
        try {
            if (thrown)
                std::rethrow_exception(thrown);
        } catch (system_failure const& failure) {
            py::object const error = py::reinterpret_steal<py::object>(
                PyObject_CallFunction(PyExc_OSError, "isO", failure.number, std::strerror(failure.number),
                                      py::str(failure.path).ptr()));
            PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(error.ptr())), error.ptr());
        } catch (take_export::input_error const& error) {
            PyErr_SetString(PyExc_ValueError, error.what());
        } catch (take_export::take_error const& error) {
            PyErr_SetString(PyExc_ValueError, error.what());
        } catch (take_export::output_error const& error) {
            PyErr_SetString(PyExc_OSError, error.what());
        } catch (take_export::plugin_error const& error) {
            PyErr_SetString(PyExc_OSError, error.what());
        }
    });

    py::class_<take_object>(
        module, "Take",
        "A take: a skeleton and its motion, in a BVH file's layout. Checked when built as "
        "take_export checks a take file.")
        .def(py::init<std::vector<std::string>, py::object const&, py::object const&,
                      std::vector<std::vector<std::string>>, py::object const&, double>(),
             py::kw_only(), py::arg("names"), py::arg("parents"), py::arg("offsets"), py::arg("channels"),
             py::arg("motion"), py::arg("frame_time"))
        .def_property_readonly("names", &take_object::names, "Joint names, in the file's order.")
        .def_property_readonly("parents", &take_object::parents,
                               "Each joint's parent index; -1 for the root.")
        .def_property_readonly("offsets", &take_object::offsets, "J x 3: each joint's OFFSET.")
        .def_property_readonly("channels", &take_object::channels,
                               "Each joint's channel names, as the file lists them.")
        .def_property_readonly("motion", &take_object::motion,
                               "F x C: one row per frame, the channels' values in the file's order.")
        .def_property_readonly("frame_time", &take_object::frame_time, "Seconds per frame.")
        .def("world_positions", &take_object::world_positions,
             "F x J x 3: every joint's world position at every frame.")
        .def("__repr__", &take_object::repr);

    module.def(
        "read", &read_take, py::arg("path"), py::kw_only(), py::arg("skeleton") = py::none(),
        py::arg("fps") = py::none(),
        "Reads a take from any file take_export --take reads (BVH, JSON take, glTF, FBX, Collada, a "
        "sensor file on the "
        "skeleton of the BVH or JSON take `skeleton`); `fps` as take_export's --fps. What the file has "
        "that readers take although its format does not allow it comes as a UserWarning.");
    module.def("write", &write_take, py::arg("take"), py::arg("path"), py::arg("precision") = 7,
               "Writes the take as a BVH file through the export_bvh plug-in, as take_export would.");
    module.def("plugin_path", &plugin_path, py::return_value_policy::copy,
               "The export_bvh.so plug-in that write uses.");
}
