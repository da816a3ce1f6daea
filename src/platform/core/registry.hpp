#pragma once
// Component types by name, with the fields and operations that content can set and call.
//
//   void AutoDestructInXSec::describe(Fields<AutoDestructInXSec>& f) {
//       f.add("sec", &AutoDestructInXSec::sec).add("fadeout", &AutoDestructInXSec::fadeout);
//       f.method("fade", &AutoDestructInXSec::fade);
//   }
//   r.add<AutoDestructInXSec>("AutoDestructInXSec");   // in its layer's list of types
//
// Every layer lists its types in one place: the engine's in platform/register_types.cpp (made
// when the registry is first used), the game's through registerGameTypes() (shell/GameTypes.hpp),
// which a program calls once before it builds scenes. A type without content fields or operations
// has no describe function.
#include "platform/core/game_error.hpp"
#include "platform/core/scene.hpp"

#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <type_traits>
#include <typeindex>
#include <vector>

namespace gv {

using json = nlohmann::json;

/// What a field setter may need while content is loaded.
struct LoadContext {
    GameObject* object = nullptr; // the object being built
    /// Runs after the whole object tree is built (to resolve references by name).
    std::vector<std::function<void()>>* deferred = nullptr;
};

/// A list of callbacks (button clicks, scene events). Content entries name an object, a component
/// type and an operation: {"object": "ServerAction", "component": "PlayerAction", "method": "selectAxis"}.
class Event {
public:
    void add(std::function<void()> fn) { handlers_.push_back(std::move(fn)); }
    void clear() { handlers_.clear(); }
    /// Calls every handler in order; a failing handler is logged and the rest still run.
    void invoke() const;
    std::size_t size() const { return handlers_.size(); }

private:
    std::vector<std::function<void()>> handlers_;
};

struct TypeInfo {
    std::string name;
    std::type_index type = std::type_index(typeid(void));
    std::function<std::unique_ptr<Component>()> create;
    std::map<std::string, std::function<void(Component&, const json&, LoadContext&)>> fields;
    std::map<std::string, std::function<void(Component&, const std::string&)>> methods;
};

// Field conversion from content values. Overloads for other types live beside those types.
void fromJson(const json& j, bool& v, LoadContext&);
void fromJson(const json& j, int& v, LoadContext&);
void fromJson(const json& j, float& v, LoadContext&);
void fromJson(const json& j, double& v, LoadContext&);
void fromJson(const json& j, std::string& v, LoadContext&);
void fromJson(const json& j, Vec2& v, LoadContext&);
void fromJson(const json& j, Vec3& v, LoadContext&);
void fromJson(const json& j, Vec4& v, LoadContext&);
void fromJson(const json& j, Color& v, LoadContext&);
void fromJson(const json& j, ObjectRef& v, LoadContext&);
void fromJson(const json& j, Event& v, LoadContext&);
template <class T>
void fromJson(const json& j, std::vector<T>& v, LoadContext& ctx) {
    if (!j.is_array()) throw GameError("expected an array");
    v.clear();
    for (auto& e : j) {
        T item{};
        fromJson(e, item, ctx);
        v.push_back(std::move(item));
    }
}
Vec3 vec3FromJson(const json& j);

template <class T>
class Fields {
public:
    explicit Fields(TypeInfo& info) : info_(info) {}
    /// A field of T or of one of its bases.
    template <class M, class B>
        requires std::is_base_of_v<B, T>
    Fields& add(const std::string& name, M B::*member) {
        info_.fields[name] = [member](Component& c, const json& j, LoadContext& ctx) {
            fromJson(j, static_cast<T&>(c).*member, ctx);
        };
        return *this;
    }
    /// A field with its own setter.
    Fields& add(const std::string& name, std::function<void(T&, const json&, LoadContext&)> setter) {
        info_.fields[name] = [setter](Component& c, const json& j, LoadContext& ctx) { setter(static_cast<T&>(c), j, ctx); };
        return *this;
    }
    Fields& method(const std::string& name, void (T::*fn)()) {
        info_.methods[name] = [fn](Component& c, const std::string&) { (static_cast<T&>(c).*fn)(); };
        return *this;
    }
    Fields& method(const std::string& name, void (T::*fn)(const std::string&)) {
        info_.methods[name] = [fn](Component& c, const std::string& arg) { (static_cast<T&>(c).*fn)(arg); };
        return *this;
    }
    Fields& method(const std::string& name, void (T::*fn)(std::string)) {
        info_.methods[name] = [fn](Component& c, const std::string& arg) { (static_cast<T&>(c).*fn)(arg); };
        return *this;
    }

private:
    TypeInfo& info_;
};

template <class T>
concept Describable = requires(Fields<T>& f) { T::describe(f); };

class TypeRegistry {
public:
    /// The process's registry, holding the engine's own types from the start.
    static TypeRegistry& instance();
    /// Registers T under `name`. Registering T under its name again changes nothing (components
    /// made earlier keep their entry); another type under a taken name replaces the entry.
    template <class T>
    void add(const std::string& name) {
        if (auto old = byName_.find(name); old != byName_.end() && old->second->type == typeid(T)) return;
        auto info = std::make_unique<TypeInfo>();
        info->name = name;
        info->type = std::type_index(typeid(T));
        info->create = [] { return std::unique_ptr<Component>(new T()); };
        if constexpr (Describable<T>) {
            Fields<T> f(*info);
            T::describe(f);
        }
        if (auto old = byName_.find(name); old != byName_.end()) byType_.erase(old->second->type);
        byType_[info->type] = info.get();
        byName_[name] = std::move(info);
    }
    const TypeInfo* find(const std::string& name) const;
    const TypeInfo* find(std::type_index type) const;

private:
    std::map<std::string, std::unique_ptr<TypeInfo>> byName_;
    std::map<std::type_index, TypeInfo*> byType_;
};

/// Calls an operation registered with `Fields::method` on the named component of an object.
/// Throws GameError when the component or the operation does not exist.
void callMethod(GameObject& obj, const std::string& component, const std::string& method, const std::string& arg = {});

} // namespace gv
