// The factory map a host fills by calling a plug-in's entry point: type key
// of an interface -> holder of a name map -> factory -> creation function.
// Host and plug-in read and write the same objects, so the shapes here
// (members, bases and their order, key types) are binary contract.
#ifndef ZUV_PLUGIN_FACTORY_MAP_HPP
#define ZUV_PLUGIN_FACTORY_MAP_HPP

#include <map>
#include <string>
#include <typeinfo>

namespace boost {
namespace extensions {

// Creates a T and hands it out as its interface; the caller owns it.
template <class Interface, class T, class P1, class P2, class P3, class P4, class P5, class P6, class P7>
struct create_function;

template <class Interface, class T>
struct create_function<Interface, T, void, void, void, void, void, void, void> {
    static Interface* create() { return new T; }
};

template <class Interface, class P1 = void, class P2 = void, class P3 = void, class P4 = void,
          class P5 = void, class P6 = void, class P7 = void>
class factory;

// A factory for creation without arguments: one creation function pointer.
template <class Interface>
class factory<Interface, void, void, void, void, void, void, void> {
public:
    typedef Interface* (*func_ptr_type)();

    template <class T>
    void set_creator() {
        creator = &create_function<Interface, T, void, void, void, void, void, void, void>::create;
    }

    // Null when no creation function has been filed.
    Interface* create() const { return creator ? creator() : nullptr; }

    func_ptr_type creator = nullptr;
};

template <class TypeInfo>
class basic_factory_map {
public:
    // Common type of all holders, so that one map owns name maps of different
    // interfaces and releases each through this virtual destructor.
    class generic_map_holder {
    public:
        virtual ~generic_map_holder() {}
    };

    // A holder is the name map it holds: no address change between the two.
    template <class M>
    class map_holder : public generic_map_holder, public M {};

    template <class Interface>
    using name_map = std::map<std::string, factory<Interface>, std::less<std::string>>;

    basic_factory_map() = default;
    basic_factory_map(basic_factory_map const&) = delete;
    basic_factory_map& operator=(basic_factory_map const&) = delete;

    ~basic_factory_map() {
        for (auto& entry : holders)
            delete entry.second;
    }

    // The type key of an interface: the run-time type name of its creation
    // function's pointer type. Compared as text, so that host and plug-in,
    // each with its own type information, meet at the same entry.
    template <class Interface>
    static std::string type_key() {
        return std::string(typeid(typename factory<Interface>::func_ptr_type).name());
    }

    // The name map of Interface, created and filed when the map has none.
    template <class Interface>
    name_map<Interface>& map_for() {
        typedef map_holder<name_map<Interface>> holder_type;
        std::string const key = type_key<Interface>();
        auto const found = holders.find(key);
        if (found != holders.end())
            return *static_cast<holder_type*>(found->second);
        holder_type* holder = new holder_type;
        try {
            holders.insert(std::make_pair(key, static_cast<generic_map_holder*>(holder)));
        } catch (...) {
            delete holder;
            throw;
        }
        return *holder;
    }

    // Type key -> holder; all owned by this map.
    std::map<TypeInfo, generic_map_holder*, std::less<TypeInfo>> holders;
};

typedef basic_factory_map<std::string> factory_map;

} // namespace extensions
} // namespace boost

#endif
