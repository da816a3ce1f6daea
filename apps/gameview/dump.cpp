/*
 * Describes a scene object as a single line of JSON, joined by hand so that the keys keep a fixed
 * order. Each helper returns one finished JSON value, and describeObject() puts them together,
 * reading the object without changing it. Strings go through nlohmann's escaping and numbers
 * through jsonNumber(), except the integer sorting order, so rounding is decided in one place.
 */
#include "dump.hpp"

#include "platform/components/render.hpp"
#include "platform/components/ui.hpp"

#include <cmath>
#include <cstdio>
#include <cxxabi.h>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <typeinfo>

namespace gv::app {

std::string jsonNumber(double v) {
    if (!std::isfinite(v)) return "null";
    if (std::fabs(v) < 5e-6) return "0"; // float noise around zero (and -0) prints as 0
    char buf[40];
    // Six significant digits hide float noise: 0.1f, stored as 0.100000001, prints as 0.1. Large
    // values lose digits: 1234567 becomes 1.23457e+06.
    std::snprintf(buf, sizeof buf, "%.6g", v);
    return buf;
}

namespace {

std::string jsonString(const std::string& s) {
    // The indent of -1 keeps the output on one line. Invalid UTF-8 is replaced, where the
    // library's default handling would throw and lose the whole dump.
    return nlohmann::json(s).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

/// An angle in (-180, 180] after rounding to the printed precision.
std::string jsonAngle(float deg) {
    // fmod() keeps the sign and leaves less than a full turn, so one step of 360 is enough: 270
    // becomes -90 and -270 becomes 90.
    double d = std::fmod(static_cast<double>(deg), 360.0);
    if (d <= -180) d += 360;
    if (d > 180) d -= 360;
    std::string s = jsonNumber(d);
    // Rounding can bring back the excluded end: -179.9999 lies inside the range but prints as
    // -180, so it is written as 180.
    if (s == "-180") s = "180";
    return s;
}

std::string vec3(const Vec3& v) {
    return "[" + jsonNumber(v.x) + ", " + jsonNumber(v.y) + ", " + jsonNumber(v.z) + "]";
}

std::string color(const Color& c) {
    return "[" + jsonNumber(c.r) + ", " + jsonNumber(c.g) + ", " + jsonNumber(c.b) + ", " + jsonNumber(c.a) + "]";
}

std::string boolean(bool b) { return b ? "true" : "false"; }

/// The registered type name; for a type that was never registered, its C++ class name.
std::string componentName(const Component& c) {
    if (c.typeInfo()) return c.typeName();
    int status = 0;
    // The demangled name is allocated with malloc(), so it is copied into a string and then freed;
    // after a failure the raw name is used and free() gets null, which is allowed.
    char* demangled = abi::__cxa_demangle(typeid(c).name(), nullptr, nullptr, &status);
    std::string name = status == 0 && demangled ? demangled : typeid(c).name();
    std::free(demangled);
    // Cuts the namespaces off: a::b::Name becomes Name.
    const auto colon = name.rfind("::");
    return colon == std::string::npos ? name : name.substr(colon + 2);
}

std::string spriteJson(const SpriteRenderer& r) {
    std::string s = "{\"name\": ";
    if (r.sprite) {
        s += jsonString(r.sprite->name);
        s += ", \"rect\": [" + jsonNumber(r.sprite->x) + ", " + jsonNumber(r.sprite->y) + ", " +
             jsonNumber(r.sprite->width) + ", " + jsonNumber(r.sprite->height) + "]";
        s += ", \"pixelsPerUnit\": " + jsonNumber(r.sprite->pixelsPerUnit);
    } else {
        // Without a sprite the same keys are written as null, so a reader finds the same shape
        // either way.
        s += "null, \"rect\": null, \"pixelsPerUnit\": null";
    }
    s += ", \"color\": " + color(r.color);
    s += ", \"flipX\": " + boolean(r.flipX);
    s += ", \"sortingOrder\": " + std::to_string(r.sortingOrder);
    // A missing material and one without a name both print as "Default".
    s += ", \"material\": " + jsonString(r.material && !r.material->name.empty() ? r.material->name : "Default");
    s += ", \"enabled\": " + boolean(r.enabled);
    s += "}";
    return s;
}

} // namespace

std::string describeObject(const GameObject& obj) {
    const Transform& t = obj.transform();
    std::string s = "{\"name\": " + jsonString(obj.name);
    s += ", \"tag\": " + jsonString(obj.tag);
    s += ", \"active\": " + boolean(obj.activeInHierarchy());
    s += ", \"position\": " + vec3(t.position());
    s += ", \"localPosition\": " + vec3(t.localPosition());
    const Vec3 e = t.eulerAngles();
    s += ", \"rotation\": [" + jsonAngle(e.x) + ", " + jsonAngle(e.y) + ", " + jsonAngle(e.z) + "]";
    s += ", \"localScale\": " + vec3(t.localScale());
    // Parent and children are given by name only, which keeps the dump from running through the
    // whole hierarchy.
    s += ", \"parent\": " + (t.parent() ? jsonString(t.parent()->gameObject().name) : std::string("null"));
    s += ", \"children\": [";
    for (std::size_t i = 0; i < t.childCount(); ++i) {
        if (i) s += ", ";
        s += jsonString(t.child(i)->gameObject().name);
    }
    s += "], \"behaviours\": [";
    // A flag, not the loop position, decides on the comma, because components that are not
    // Behaviours are skipped and may come first.
    bool first = true;
    for (const auto& c : obj.components()) {
        if (!dynamic_cast<const Behaviour*>(c.get())) continue;
        if (!first) s += ", ";
        first = false;
        s += jsonString(componentName(*c));
    }
    s += "]";
    if (auto* r = obj.getComponent<SpriteRenderer>()) s += ", \"sprite\": " + spriteJson(*r);
    // Text and TextMesh share the key "text", so only one is written, and Text wins when an object
    // has both.
    if (auto* text = obj.getComponent<Text>())
        s += ", \"text\": {\"text\": " + jsonString(text->text) + ", \"color\": " + color(text->color) + "}";
    else if (auto* mesh = obj.getComponent<TextMesh>())
        s += ", \"text\": {\"text\": " + jsonString(mesh->text) + ", \"color\": " + color(mesh->color) + "}";
    s += "}";
    return s;
}

} // namespace gv::app
