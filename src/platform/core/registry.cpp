/*
 * Connects content to components: it finds types by name or C++ type, converts JSON values into
 * fields and calls operations by name. The converters check the kind of JSON value first and throw
 * GameError on a mismatch. Object references wait for the whole tree when the context has a
 * deferred list, while event callbacks keep only names and look up their target at each call.
 * Event::invoke runs each callback through guarded, so a missing target doesn't stop the rest.
 */
#include "platform/core/registry.hpp"

#include "platform/core/engine.hpp"
#include "platform/core/log.hpp"
#include "platform/core/register_types.hpp"
#include "platform/internal/guarded.hpp"

namespace gv {

TypeRegistry& TypeRegistry::instance() {
    // byType_ points at heap entries owned by byName_, not at map nodes, so its pointers stay
    // right when the filled registry is moved out of the lambda.
    static TypeRegistry r = [] {
        TypeRegistry engineTypes;
        registerPlatformTypes(engineTypes);
        return engineTypes;
    }();
    return r;
}

const TypeInfo* TypeRegistry::find(const std::string& name) const {
    auto it = byName_.find(name);
    return it == byName_.end() ? nullptr : it->second.get();
}

const TypeInfo* TypeRegistry::find(std::type_index type) const {
    auto it = byType_.find(type);
    return it == byType_.end() ? nullptr : it->second;
}

void Event::invoke() const {
    // A handler added during the run is first called by the next invoke, and one cleared meanwhile
    // still runs.
    const auto handlers = handlers_; // a handler may change the list
    for (auto& h : handlers) guarded([] { return "event handler failed"; }, h);
}

void callMethod(GameObject& obj, const std::string& component, const std::string& method, const std::string& arg) {
    for (auto& c : obj.components()) {
        // The first component of that type is used; later ones of the same type are not tried,
        // even when the operation is missing.
        if (c->typeName() != component) continue;
        const TypeInfo* info = c->typeInfo();
        auto it = info->methods.find(method);
        if (it == info->methods.end()) throw GameError(component + " has no operation " + method);
        it->second(*c, arg);
        return;
    }
    throw GameError(obj.name + " has no " + component);
}

namespace {
[[noreturn]] void typeError(const json& j, const char* expected) {
    throw GameError(std::string("expected ") + expected + ", got " + j.dump());
}
} // namespace

void fromJson(const json& j, bool& v, LoadContext&) {
    if (!j.is_boolean()) typeError(j, "a boolean");
    v = j.get<bool>();
}
void fromJson(const json& j, int& v, LoadContext&) {
    // A whole number written as 3.0 is a decimal to the JSON library and is refused here, while
    // the float and double versions take 3 as well as 3.0.
    if (!j.is_number_integer()) typeError(j, "an integer");
    v = j.get<int>();
}
void fromJson(const json& j, float& v, LoadContext&) {
    if (!j.is_number()) typeError(j, "a number");
    v = j.get<float>();
}
void fromJson(const json& j, double& v, LoadContext&) {
    if (!j.is_number()) typeError(j, "a number");
    v = j.get<double>();
}
void fromJson(const json& j, std::string& v, LoadContext&) {
    if (!j.is_string()) typeError(j, "a string");
    v = j.get<std::string>();
}

namespace {
template <int N>
glm::vec<N, float> vecFrom(const json& j) {
    if (!j.is_array() || j.size() != N) typeError(j, N == 2 ? "[x, y]" : N == 3 ? "[x, y, z]" : "[x, y, z, w]");
    glm::vec<N, float> v;
    for (int i = 0; i < N; ++i) {
        if (!j[static_cast<std::size_t>(i)].is_number()) typeError(j, "numbers");
        v[i] = j[static_cast<std::size_t>(i)].get<float>();
    }
    return v;
}
} // namespace

Vec3 vec3FromJson(const json& j) { return vecFrom<3>(j); }
void fromJson(const json& j, Vec2& v, LoadContext&) { v = vecFrom<2>(j); }
void fromJson(const json& j, Vec3& v, LoadContext&) { v = vecFrom<3>(j); }
void fromJson(const json& j, Vec4& v, LoadContext&) { v = vecFrom<4>(j); }
void fromJson(const json& j, Color& v, LoadContext&) {
    // Three channels mean opaque: [1, 0.5, 0] becomes (1, 0.5, 0, 1). Other lengths go on to the
    // four-channel check.
    if (j.is_array() && j.size() == 3) {
        auto c = vecFrom<3>(j);
        v = {c.x, c.y, c.z, 1};
        return;
    }
    auto c = vecFrom<4>(j);
    v = {c.x, c.y, c.z, c.w};
}

void fromJson(const json& j, ObjectRef& v, LoadContext& ctx) {
    // An object of the tree being built, by path below its root ("child/grandchild"), or of the
    // scene by name; resolved once the whole tree exists.
    if (j.is_null()) { v = ObjectRef(); return; }
    if (!j.is_string()) typeError(j, "an object name");
    const std::string name = j.get<std::string>();
    GameObject* self = ctx.object;
    // The resolver writes through this pointer, so the field must stay at its address until the
    // resolver has run.
    ObjectRef* target = &v;
    auto resolve = [self, target, name] {
        GameObject* root = self;
        while (root && root->transform().parent()) root = &root->transform().parent()->gameObject();
        GameObject* found = nullptr;
        // The root is tested by itself because the path search starts below it. A match inside the
        // tree wins over an object of that name elsewhere in the scene.
        if (root && root->name == name) found = root;
        if (!found && root)
            if (Transform* t = root->transform().find(name)) found = &t->gameObject();
        if (!found && self) found = self->scene().findAny(name);
        if (!found) throw GameError("no object named " + name);
        *target = ObjectRef(found);
    };
    if (ctx.deferred) ctx.deferred->push_back(resolve);
    else resolve();
}

void fromJson(const json& j, Event& v, LoadContext&) {
    if (!j.is_array()) typeError(j, "a list of callbacks");
    // Loading replaces the handlers there were; it doesn't add to them.
    v.clear();
    for (auto& e : j) {
        if (!e.is_object() || !e.contains("object") || !e.contains("component") || !e.contains("method"))
            typeError(e, "{\"object\", \"component\", \"method\"}");
        const std::string object = e["object"].get<std::string>();
        const std::string component = e["component"].get<std::string>();
        const std::string method = e["method"].get<std::string>();
        const std::string arg = e.value("argument", std::string());
        // Looked up at each call: the target may be created or replaced later.
        v.add([object, component, method, arg] {
            // Having no scene counts as having no target. findAny also returns inactive objects,
            // so a callback can reach an object that is switched off.
            Scene* s = Engine::current().scene();
            GameObject* obj = s ? s->findAny(object) : nullptr;
            if (!obj) throw GameError("callback target " + object + " does not exist");
            callMethod(*obj, component, method, arg);
        });
    }
}

} // namespace gv
