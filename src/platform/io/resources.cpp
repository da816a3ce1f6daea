/*
 * Finds files for resource paths under the content roots, turns them into templates, materials,
 * textures, clips and text, and builds scene objects from JSON. Named resources go through
 * locate(), and parsed templates, materials, textures and clips are then kept in maps by path, so
 * a later request returns the same object without touching the disk. Objects are built in two
 * passes: buildTree() creates them and fills their component fields, queuing functions in a
 * deferred list, and build() or buildScene() runs that list once every object exists. Behaviours
 * are held from awakening until both passes are over.
 */
#include "platform/io/resources.hpp"

#include "platform/components/audio.hpp"
#include "platform/components/render.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/json.hpp"
#include "platform/core/log.hpp"
#include "platform/internal/awakening.hpp"

#include <fstream>
#include <sstream>

namespace gv {

namespace fs = std::filesystem;

namespace {
// Binary mode keeps the bytes as stored, which sound data needs. Nullopt means the file could not
// be opened; an empty file gives an empty string.
std::optional<std::string> readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    if (!in) return std::nullopt;
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}
} // namespace

json Resources::parseJsonFile(const fs::path& p) {
    auto text = readFile(p);
    if (!text) throw GameError("cannot read " + p.string());
    try {
        return parseJson(*text, true);
    } catch (const GameError& e) {
        // The parser knows only the text, so the file's path is added here for whoever has to mend
        // the content.
        throw GameError("malformed JSON in " + p.string() + ": " + e.what());
    }
}

// Roots are the outer loop, so an earlier root wins whatever the extension. With "bg" and .png,
// .jpg, a bg.jpg in the first root is taken before a bg.png in the second.
std::optional<fs::path> Resources::locate(const std::string& path, const std::vector<std::string>& exts) const {
    // Resource paths are relative names inside the content roots.
    if (path.empty() || fs::path(path).is_absolute() || path.find("..") != std::string::npos) return std::nullopt;
    for (auto& root : roots_)
        for (auto& ext : exts) {
            // The extension is appended, not substituted: "a.b" with ".txt" looks for "a.b.txt".
            fs::path p = root / (path + ext);
            // With an error code, a path that cannot be examined counts as absent and the search
            // goes on instead of throwing.
            std::error_code ec;
            if (fs::is_regular_file(p, ec)) return p;
        }
    return std::nullopt;
}

std::optional<std::string> Resources::text(const std::string& path) const {
    // The bare path comes first, so within one root a name that already carries its extension wins
    // over the same name with ".txt" added.
    auto p = locate(path, {"", ".txt", ".tmx", ".tsx", ".xml", ".json"});
    if (!p) return std::nullopt;
    return readFile(*p);
}

fs::path Resources::uiFont() const {
    const auto file = locate("fonts.json", {""});
    if (!file) throw GameError("the content has no fonts.json naming the UI font");
    const json j = parseJsonFile(*file);
    // A missing "ui" and one that is not an array end in the same error below.
    const json* list = j.contains("ui") ? &j["ui"] : nullptr;
    if (!list || !list->is_array()) throw GameError(file->string() + ": \"ui\" is not a list of font files");
    std::string tried;
    for (const json& c : *list) {
        // Entries that are not strings are passed over and do not appear in the final error.
        if (!c.is_string()) continue;
        const std::string name = c.get<std::string>();
        std::error_code ec;
        // Absolute names are tested here because locate() refuses them.
        if (fs::path(name).is_absolute()) {
            if (fs::is_regular_file(name, ec)) return name;
        } else if (auto p = locate(name, {""})) {
            return *p;
        }
        tried += (tried.empty() ? "" : ", ") + name;
    }
    throw GameError("none of the UI fonts in " + file->string() + " exists (" + tried + ")");
}

bool Resources::hasPrefab(const std::string& path) const { return locate(path, {".prefab.json"}).has_value(); }

// The reference points into the map, whose entries stay put when others are added. buildTree()
// relies on this: it is still reading one template while nested ones are being loaded.
const json& Resources::prefab(const std::string& path) {
    auto it = prefabs_.find(path);
    if (it != prefabs_.end()) return it->second;
    auto p = locate(path, {".prefab.json"});
    if (!p) throw GameError("no object template " + path);
    // The right side is evaluated before the map entry is made, so a file that fails to parse
    // leaves no empty template in the cache.
    return prefabs_[path] = parseJsonFile(*p);
}

// The material enters the cache only on the last line, so one that fails a check is read again at
// the next request.
std::shared_ptr<Material> Resources::material(const std::string& path) {
    auto it = materials_.find(path);
    if (it != materials_.end()) return it->second;
    auto p = locate(path, {".mat.json"});
    if (!p) throw GameError("no material " + path);
    json j = parseJsonFile(*p);
    auto m = std::make_shared<Material>();
    m->name = path;
    // Absent keys fall back to defaults, but a misspelt value is an error, so a typing mistake
    // shows up at load time.
    const std::string shader = j.value("shader", std::string("default"));
    if (shader == "default") m->shader = MaterialShader::Default;
    else if (shader == "outline") m->shader = MaterialShader::Outline;
    else if (shader == "additive") m->shader = MaterialShader::Additive;
    else throw GameError("material " + path + ": unknown shader " + shader);
    const std::string tint = j.value("tint", std::string("multiply"));
    if (tint == "multiply") m->tint = TintMode::Multiply;
    else if (tint == "soft") m->tint = TintMode::Soft;
    else throw GameError("material " + path + ": unknown tint " + tint);
    LoadContext ctx;
    if (j.contains("tintAmount")) fromJson(j["tintAmount"], m->tintAmount, ctx);
    // Both bounds are allowed: 0 and 1 pass, 1.01 throws.
    if (m->tintAmount < 0 || m->tintAmount > 1)
        throw GameError("material " + path + ": tintAmount must lie in 0 to 1");
    if (j.contains("color")) fromJson(j["color"], m->color, ctx);
    if (j.contains("outlineColor")) fromJson(j["outlineColor"], m->outlineColor, ctx);
    if (j.contains("outlineWidth")) fromJson(j["outlineWidth"], m->outlineWidth, ctx);
    // Going through texture() lets materials that name the same path share one texture.
    if (j.contains("texture")) m->mainTexture = texture(j["texture"].get<std::string>());
    return materials_[path] = m;
}

std::shared_ptr<Texture> Resources::texture(const std::string& path) {
    auto it = textures_.find(path);
    if (it != textures_.end()) return it->second;
    // The bare path is the last resort: "bg.png" is tried as bg.png.png, bg.png.jpg and
    // bg.png.jpeg before bg.png itself.
    auto p = locate(path, {".png", ".jpg", ".jpeg", ""});
    if (!p) throw GameError("no texture " + path);
    auto t = Texture::fromFile(p->string());
    t->name = path;
    return textures_[path] = t;
}

// Each call creates a new sprite over the shared cached texture, so changing one sprite's own
// settings leaves the others alone.
std::shared_ptr<Sprite> Resources::sprite(const std::string& path, float ppu) {
    auto t = texture(path);
    auto s = Sprite::create(t, 0, 0, static_cast<float>(t->width()), static_cast<float>(t->height()), {0.5f, 0.5f}, ppu);
    s->name = path;
    return s;
}

std::shared_ptr<AudioClip> Resources::clip(const std::string& path) {
    auto it = clips_.find(path);
    if (it != clips_.end()) return it->second;
    auto p = locate(path, {".wav", ".ogg", ""});
    if (!p) throw GameError("no sound clip " + path);
    std::error_code ec;
    // The size is checked before reading, so an oversized file is refused without being loaded
    // into memory. When the size cannot be had, the read below decides.
    if (const auto size = fs::file_size(*p, ec); !ec)
        if (std::string tooLarge = soundFileTooLarge(p->string(), size, maxSoundFileBytes()); !tooLarge.empty())
            throw GameError(tooLarge);
    auto bytes = readFile(*p);
    if (!bytes) throw GameError("cannot read " + p->string());
    auto c = AudioClip::decode(std::vector<std::uint8_t>(bytes->begin(), bytes->end()), path);
    return clips_[path] = c;
}

// Scenes are not cached: each call reads and parses the file again.
json Resources::scene(const std::string& name) const {
    auto p = locate("scenes/" + name, {".scene.json"});
    if (!p) throw GameError("no scene file scenes/" + name + ".scene.json");
    return parseJsonFile(*p);
}

// ---------------------------------------------------------------- ContentLoader

void ContentLoader::applyFields(Component& c, const json& j, LoadContext& ctx) {
    // Without type information a component accepts only "type" and "enabled"; other keys throw.
    const TypeInfo* info = c.typeInfo();
    for (auto& [key, value] : j.items()) {
        // buildTree() has already used "type" to choose the component.
        if (key == "type") continue;
        if (key == "enabled") { c.enabled = value.get<bool>(); continue; }
        // The empty iterator only gives both branches one type; it is never compared, since the
        // next line tests info first.
        auto it = info ? info->fields.find(key) : decltype(info->fields.end()){};
        if (!info || it == info->fields.end())
            throw GameError(c.typeName() + " has no field " + key);
        try {
            // Catching std::exception also covers conversion errors from the JSON library, so they
            // too name the component and field. Fields set before the failing one keep their new
            // values.
            it->second(c, value, ctx);
        } catch (const std::exception& e) {
            throw GameError(c.typeName() + "." + key + ": " + e.what());
        }
    }
}

namespace {

// Builds one object (and its children) without awakening; `deferred` collects reference fixes.
GameObject& buildTree(Scene& scene, const json& j, Transform* parent, std::vector<std::function<void()>>& deferred,
                      Resources& res, int depth) {
    // Template steps and child steps both add one, so depths 0 to 32 pass. A template that names
    // itself would otherwise recurse until the stack ran out.
    if (depth > 32) throw GameError("object templates nest too deeply");
    GameObject* obj;
    if (j.contains("prefab")) {
        // The template is built first as a complete object, children included; the keys of j are
        // then laid over it.
        obj = &buildTree(scene, res.prefab(j["prefab"].get<std::string>()), parent, deferred, res, depth + 1);
    } else {
        obj = &scene.createObject(j.value("name", std::string("GameObject")), nullptr);
        if (parent) obj->transform().setParent(parent, false);
    }
    // Needed for templates, whose object would otherwise keep the template's name. Absent keys
    // leave the template's values in place here and below.
    if (j.contains("name")) obj->name = j["name"].get<std::string>();
    if (j.contains("tag")) obj->tag = j["tag"].get<std::string>();
    Transform& t = obj->transform();
    if (j.contains("position")) t.setLocalPosition(vec3FromJson(j["position"]));
    if (j.contains("rotation")) t.setLocalEulerAngles(vec3FromJson(j["rotation"]));
    if (j.contains("scale")) t.setLocalScale(vec3FromJson(j["scale"]));
    LoadContext ctx{obj, &deferred};
    if (j.contains("components")) {
        for (auto& cj : j["components"]) {
            const std::string type = cj.at("type").get<std::string>();
            // A component of a type that the template already has is overridden, not added twice.
            Component* c = j.contains("prefab") ? obj->getComponentByTypeName(type) : nullptr;
            // On an override only the listed fields change. Without a template, two entries of one
            // type add two components.
            if (!c) {
                const TypeInfo* info = TypeRegistry::instance().find(type);
                if (!info) throw GameError("unknown component type " + type + " on " + obj->name);
                c = &obj->addComponent(info->create(), info);
            }
            ContentLoader::applyFields(*c, cj, ctx);
        }
    }
    // Children listed here are added to those from the template; they do not replace them, even
    // under equal names.
    if (j.contains("children"))
        for (auto& cj : j["children"]) buildTree(scene, cj, &t, deferred, res, depth + 1);
    // Activity last, so children are built under an object that may be inactive.
    if (j.contains("active")) obj->setActive(j["active"].get<bool>());
    return *obj;
}

} // namespace

GameObject& ContentLoader::build(Scene& scene, const json& j, Transform* parent) {
    Engine& e = scene.engine();
    std::vector<std::function<void()>> deferred;
    // The hold lasts until return, so it covers the deferred functions as well.
    AwakeHold hold(e);
    GameObject& obj = buildTree(scene, j, parent, deferred, e.resources(), 0);
    // Run only now, since a reference may point to an object built later in the tree.
    for (auto& fn : deferred) fn();
    return obj;
}

void ContentLoader::buildScene(Scene& scene, const json& sceneJson) {
    Engine& e = scene.engine();
    std::vector<std::function<void()>> deferred;
    AwakeHold hold(e);
    // All objects share one deferred list, so an object can refer to another listed further down
    // the scene.
    for (auto& oj : sceneJson.at("objects")) buildTree(scene, oj, nullptr, deferred, e.resources(), 0);
    for (auto& fn : deferred) fn();
}

} // namespace gv
