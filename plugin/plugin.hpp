// Root classes of every plug-in object. Shared with hosts: the order of the
// virtual operations below is the binary contract between host and plug-in.
#ifndef ZUV_PLUGIN_PLUGIN_HPP
#define ZUV_PLUGIN_PLUGIN_HPP

#include <boost/noncopyable.hpp>

namespace ZUV {
namespace plugin {

// Every plug-in object answers its framework version and destroys itself, so
// that memory is released by the code that allocated it.
class base : private boost::noncopyable {
public:
    virtual ~base() = 0;
    virtual int get_api_version() const = 0;
    virtual void destroy() = 0;
};

inline base::~base() {}

// Supplies the root's operations once for any interface.
template <class Interface>
class implementation : public Interface {
public:
    int get_api_version() const override { return 100000; }
    void destroy() override { delete this; }
};

} // namespace plugin
} // namespace ZUV

#endif
