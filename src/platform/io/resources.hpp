#pragma once
// Scene content from files: scenes, object templates, materials, textures, clips, text resources.
//
// A resource path such as "unitSprite", "Material/OutlineMaterial" or "DUVO/test4" is looked up in
// each content root in turn (the `content.dir` setting, then `content.generated`):
//   templates  <root>/<path>.prefab.json     materials  <root>/<path>.mat.json
//   textures   <root>/<path>.png|.jpg        clips      <root>/<path>.wav|.ogg
//   text       <root>/<path> or <path>.txt|.tmx|.tsx|.xml|.json
// Scenes are <root>/scenes/<name>.scene.json; the scene list is <content.dir>/scenes.json.
#include "platform/core/registry.hpp"

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace gv {

class Texture;
class Material;
class AudioClip;
class Sprite;

class Resources {
public:
    explicit Resources(std::vector<std::filesystem::path> roots) : roots_(std::move(roots)) {}
    void setRoots(std::vector<std::filesystem::path> roots) { roots_ = std::move(roots); }
    const std::vector<std::filesystem::path>& roots() const { return roots_; }

    /// The first existing file for `path` with one of the extensions ("" = the path as is).
    std::optional<std::filesystem::path> locate(const std::string& path, const std::vector<std::string>& exts) const;

    /// Text resource; nullopt when missing.
    std::optional<std::string> text(const std::string& path) const;
    /// Template JSON (cached); throws GameError when missing.
    const json& prefab(const std::string& path);
    bool hasPrefab(const std::string& path) const;
    /// Shared material by resource path (cached: the same object each time); throws when missing.
    std::shared_ptr<Material> material(const std::string& path);
    /// Texture by resource path (cached); throws when missing.
    std::shared_ptr<Texture> texture(const std::string& path);
    /// Sprite covering a texture resource (pivot centre unless given); throws when missing.
    std::shared_ptr<Sprite> sprite(const std::string& path, float pixelsPerUnit = 100);
    /// Clip by resource path (cached); throws when missing.
    std::shared_ptr<AudioClip> clip(const std::string& path);
    /// The UI font file: the first candidate of "ui" in the content's fonts.json that exists. A
    /// relative candidate is a resource path in the content roots, an absolute one a file of the
    /// system (the desktop's font package, the phone's system fonts). Throws GameError when the
    /// content names no font or none of them exists.
    std::filesystem::path uiFont() const;
    /// Scene JSON; throws when missing.
    json scene(const std::string& name) const;

    static json parseJsonFile(const std::filesystem::path& p);

private:
    std::vector<std::filesystem::path> roots_;
    std::map<std::string, json> prefabs_;
    std::map<std::string, std::shared_ptr<Material>> materials_;
    std::map<std::string, std::shared_ptr<Texture>> textures_;
    std::map<std::string, std::shared_ptr<AudioClip>> clips_;
};

/// Builds objects from content JSON.
///
/// Object: {"name": "BG", "tag": "", "active": true, "position": [x,y,z], "rotation": [ex,ey,ez],
///          "scale": [sx,sy,sz], "prefab": "path" (start from a template, then apply the rest),
///          "components": [{"type": "SpriteRenderer", "sprite": "Textures/bg", ...}, ...],
///          "children": [objects...]}
/// Positions and rotations are local (relative to the parent).
class ContentLoader {
public:
    /// Builds an object tree in `scene`; runs deferred reference resolution; awakens behaviours.
    static GameObject& build(Scene& scene, const json& objectJson, Transform* parent = nullptr);
    /// Builds every object of a scene file: {"objects": [...], "keep": [...]}.
    static void buildScene(Scene& scene, const json& sceneJson);
    /// Applies "fieldName": value pairs of `j` to a component (unknown names are errors).
    static void applyFields(Component& c, const json& j, LoadContext& ctx);
};

} // namespace gv
